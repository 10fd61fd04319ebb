-- Text handling: codes built from numbers, cut apart with find and sub,
-- names in capitals, lengths compared, and a branch on a piece of text.
local function Run()
  local codes, even, sevens, checksum, longest, lastName = 0, 0, 0, 0, 0, ""
  for i = 1, 100000 do
    local code = "rm-" .. tostring(i % 977) .. "-" .. tostring(i)
    local rest = string.sub(code, 4, #code + 3)
    local p = string.find(rest, "-", 1, true) or 0
    local number = string.sub(rest, 1, p - 1)
    local name = string.upper(string.sub(code, 1, 2)) .. "/" .. number
    local last = string.sub(number, #number, #number)
    if last == "0" or last == "2" or last == "4" or last == "6" or last == "8" then
      even = even + 1
    elseif last == "7" then
      sevens = sevens + 1
    else
      checksum = checksum + #rest - p
    end
    if #name > longest then
      longest = #name
    end
    codes = codes + 1
    lastName = name
  end
  return codes, even, sevens, checksum, longest, lastName
end

local codes, even, sevens, checksum, longest, lastName = Run()
print("Codes = " .. codes)
print("Even = " .. even)
print("Sevens = " .. sevens)
print("Checksum = " .. checksum)
print("Longest = " .. longest)
print("LastName = " .. lastName)
