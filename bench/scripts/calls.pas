{ Many small routine calls with arguments. }
var
  I, Total: integer;

function Mix(A, B, C: integer): integer;
begin
  Result := (A + B * C) mod 1000;
end;

procedure Accumulate(var Sum: integer; Value: integer);
begin
  Sum := Sum + Value;
end;

begin
  Total := 0;
  for I := 1 to 1000000 do
    Accumulate(Total, Mix(I, Total mod 17, 3));
  ShowMessage(IntToStr(Total));
end.
