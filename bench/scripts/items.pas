{ An item's calculation through VORN, as a script runs it on every change
  of the item: its properties read, the saving computed and written back.
  Run against the lamp of items.vornproj. }
var
  Pass, Watts, Hours, Quantity, Kind, Rate, Saving, Total;

begin
  Total := 0;
  for Pass := 1 to 5000 do
  begin
    Watts := VORN.GetProperty('Watts');
    Hours := VORN.GetProperty('Hours');
    Quantity := VORN.GetProperty('Quantity');
    Kind := VORN.GetProperty('Type');
    case Kind of
      'T8': Rate := 0.42;
      'T12': Rate := 0.55;
    else
      Rate := 0.8;
    end;
    Saving := Trunc(Watts * Quantity * Hours * Rate / 1000);
    VORN.SetProperty('Saving', Saving);
    VORN.SetProperty('Hours', Hours + 1);
    Total := Total + Saving;
  end;
end.
