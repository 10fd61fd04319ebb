{ An audit calculation in the main block, as an item script writes one:
  untyped globals, real division beside integer arithmetic, a case on the
  fixture type's name and a payback loop with two conditions. }
var
  I, Seed, Watts, Hours, Quantity, Rate, Kind, Saving, Payback, Months;
  Savings, Costs, PaybackMonths, Unpaid;

begin
  Seed := 4711;
  Savings := 0.0;
  Costs := 0.0;
  PaybackMonths := 0;
  Unpaid := 0;
  for I := 1 to 200000 do
  begin
    Seed := (Seed * 1103 + 12345) mod 65536;
    if Seed mod 4 = 0 then
      Kind := 'T8'
    else if Seed mod 4 = 1 then
      Kind := 'T12'
    else if Seed mod 4 = 2 then
      Kind := 'CFL'
    else
      Kind := 'Halogen';
    Watts := 20 + Seed mod 80;
    Hours := 1000 + (Seed div 7) mod 4000;
    Quantity := 1 + Seed mod 12;
    case Kind of
      'T8': Rate := 0.42;
      'T12': Rate := 0.55;
      'CFL': Rate := 0.3;
    else
      Rate := 0.8;
    end;
    Saving := Watts * Quantity * Hours * Rate / 1000;
    Savings := Savings + Saving;
    Payback := Quantity * (12 + Watts / 10);
    Costs := Costs + Payback;
    Months := 0;
    while (Payback > 0) and (Months < 36) do
    begin
      Payback := Payback - Saving / 12 * 0.15;
      Months := Months + 1;
    end;
    if Payback > 0 then
      Unpaid := Unpaid + 1
    else
      PaybackMonths := PaybackMonths + Months;
  end;
  Savings := Trunc(Savings);
  Costs := Trunc(Costs);
end.
