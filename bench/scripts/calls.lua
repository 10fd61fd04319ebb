-- Many small routine calls with arguments (the by-reference accumulator
-- becomes a returned value: Lua has no var parameters).
local function mix(a, b, c)
  return (a + b * c) % 1000
end

local function accumulate(sum, value)
  return sum + value
end

local total = 0
for i = 1, 1000000 do
  total = accumulate(total, mix(i, total % 17, 3))
end
print("Total = " .. total)
