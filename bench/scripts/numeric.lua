-- A numeric loop mixing integer and floating-point arithmetic.
local s = 0
local f = 0.0
for i = 1, 3000000 do
  s = s + i % 7 - (i // 1000) % 3
  f = f + i * 0.5
end
print("S = " .. s)
print("F = " .. string.format("%.15g", f))
