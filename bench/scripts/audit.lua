-- An audit calculation at the top level: globals, real division beside
-- integer arithmetic, a branch on the fixture type's name and a payback
-- loop with two conditions.
Seed = 4711
Savings = 0.0
Costs = 0.0
PaybackMonths = 0
Unpaid = 0
for Counter = 1, 200000 do
  I = Counter
  Seed = (Seed * 1103 + 12345) % 65536
  if Seed % 4 == 0 then
    Kind = "T8"
  elseif Seed % 4 == 1 then
    Kind = "T12"
  elseif Seed % 4 == 2 then
    Kind = "CFL"
  else
    Kind = "Halogen"
  end
  Watts = 20 + Seed % 80
  Hours = 1000 + (Seed // 7) % 4000
  Quantity = 1 + Seed % 12
  if Kind == "T8" then
    Rate = 0.42
  elseif Kind == "T12" then
    Rate = 0.55
  elseif Kind == "CFL" then
    Rate = 0.3
  else
    Rate = 0.8
  end
  Saving = Watts * Quantity * Hours * Rate / 1000
  Savings = Savings + Saving
  Payback = Quantity * (12 + Watts / 10)
  Costs = Costs + Payback
  Months = 0
  while Payback > 0 and Months < 36 do
    Payback = Payback - Saving / 12 * 0.15
    Months = Months + 1
  end
  if Payback > 0 then
    Unpaid = Unpaid + 1
  else
    PaybackMonths = PaybackMonths + Months
  end
end
-- A Pascal for loop leaves its counter one past the last value.
I = I + 1
Savings = math.floor(Savings)
Costs = math.floor(Costs)
-- Every global in the Pascal program's order, numbers as its host prints
-- them (15 significant digits).
local function text(v)
  if math.type(v) == "float" then
    if v == math.floor(v) and math.abs(v) < 1e15 then return string.format("%d", v) end
    return string.format("%.15g", v)
  end
  return tostring(v)
end
for _, name in ipairs({ "I", "Seed", "Watts", "Hours", "Quantity", "Rate", "Kind", "Saving", "Payback",
                        "Months", "Savings", "Costs", "PaybackMonths", "Unpaid" }) do
  print(name .. " = " .. text(_G[name]))
end
