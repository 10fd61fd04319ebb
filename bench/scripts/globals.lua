-- A year of meter readings for each site, consolidated at the top level:
-- globals, the readings in a global table indexed by expressions, real
-- division beside integer arithmetic, and a while loop with two conditions.
Readings = {}
Monthly = {}
Total = 0.0
Shares = 0.0
OverBudget = 0
PeakDays = 0
BudgetDays = 0
for Counter = 1, 3000 do
  Site = Counter
  -- One reading a day: the consumption varies with the day of the week.
  Seed = 1000 + Site * 7
  Readings[0] = 25000 + Site * 10
  for D = 1, 365 do
    Day = D
    Seed = (Seed * 1103 + 12345) % 65536
    Used = 18 + Seed % 40 + (Day % 7) * 1.5
    Readings[Day] = Readings[Day - 1] + Used
  end

  -- The consumption of each month and the day of the peak.
  for M = 0, 11 do
    Month = M
    Monthly[Month] = 0
  end
  Peak = 0
  PeakDay = 0
  for D = 1, 365 do
    Day = D
    Used = Readings[Day] - Readings[Day - 1]
    Month = (Day - 1) * 12 // 365
    Monthly[Month] = Monthly[Month] + Used
    if Used > Peak then
      Peak = Used
      PeakDay = Day
    end
  end
  Average = (Readings[365] - Readings[0]) / 365
  Share = Monthly[11] / (Readings[365] - Readings[0]) * 100
  Total = Total + Average
  Shares = Shares + Share
  PeakDays = PeakDays + PeakDay % 7

  -- How many days the year's budget lasts.
  Budget = 12500 + Site % 50 * 40
  Left = Budget
  Days = 0
  while Days < 365 and Left > 0 do
    Days = Days + 1
    Left = Left - (Readings[Days] - Readings[Days - 1])
  end
  if Left <= 0 then
    OverBudget = OverBudget + 1
  end
  BudgetDays = BudgetDays + Days
end
-- A Pascal for loop leaves its counter one past the last value.
Site = Site + 1
Day = Day + 1
Total = math.floor(Total * 1000)
Shares = math.floor(Shares * 1000)
-- Every global in the Pascal program's order, numbers as its host prints
-- them (15 significant digits), arrays as "(unknown)".
for _, name in ipairs({ "Site", "Day", "Month", "Seed", "Used", "Peak", "PeakDay", "Average", "Share",
                        "Budget", "Left", "Days", "Readings", "Monthly", "Total", "Shares", "OverBudget",
                        "PeakDays", "BudgetDays" }) do
  local value = _G[name]
  print(name .. " = " .. (type(value) == "table" and "(unknown)" or string.format("%.15g", value)))
end
