-- String building (appending, number to text) and searching (plain find).
local s = ","
for i = 1, 10000 do
  s = s .. tostring(i % 1000) .. ","
end
local total = 0
for i = 1, 300000 do
  local t = "key" .. tostring(i)
  total = total + #t
end
local found = 0
for k = 1, 3000 do
  found = found + (string.find(s, "," .. tostring(k) .. ",", 1, true) or 0)
end
print("Size = " .. #s)
print("Total = " .. total)
print("Found = " .. found)
