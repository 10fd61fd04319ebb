{ A year of meter readings for each site, consolidated in the main block as
  an audit script does it: untyped globals, the readings in a global array
  indexed by expressions, real division beside integer arithmetic, and a
  while loop with two conditions. }
var
  Site, Day, Month, Seed, Used, Peak, PeakDay, Average, Share, Budget, Left, Days;
  Readings: array[365];
  Monthly: array[11];
  Total, Shares, OverBudget, PeakDays, BudgetDays;

begin
  Total := 0.0;
  Shares := 0.0;
  OverBudget := 0;
  PeakDays := 0;
  BudgetDays := 0;
  for Site := 1 to 3000 do
  begin
    { One reading a day: the consumption varies with the day of the week. }
    Seed := 1000 + Site * 7;
    Readings[0] := 25000 + Site * 10;
    for Day := 1 to 365 do
    begin
      Seed := (Seed * 1103 + 12345) mod 65536;
      Used := 18 + Seed mod 40 + (Day mod 7) * 1.5;
      Readings[Day] := Readings[Day - 1] + Used;
    end;

    { The consumption of each month and the day of the peak. }
    for Month := 0 to 11 do
      Monthly[Month] := 0;
    Peak := 0;
    PeakDay := 0;
    for Day := 1 to 365 do
    begin
      Used := Readings[Day] - Readings[Day - 1];
      Month := (Day - 1) * 12 div 365;
      Monthly[Month] := Monthly[Month] + Used;
      if Used > Peak then
      begin
        Peak := Used;
        PeakDay := Day;
      end;
    end;
    Average := (Readings[365] - Readings[0]) / 365;
    Share := Monthly[11] / (Readings[365] - Readings[0]) * 100;
    Total := Total + Average;
    Shares := Shares + Share;
    PeakDays := PeakDays + PeakDay mod 7;

    { How many days the year's budget lasts. }
    Budget := 12500 + Site mod 50 * 40;
    Left := Budget;
    Days := 0;
    while (Days < 365) and (Left > 0) do
    begin
      Days := Days + 1;
      Left := Left - (Readings[Days] - Readings[Days - 1]);
    end;
    if Left <= 0 then
      OverBudget := OverBudget + 1;
    BudgetDays := BudgetDays + Days;
  end;
  Total := Trunc(Total * 1000);
  Shares := Trunc(Shares * 1000);
end.
