{ Many small routine calls with arguments, one of them by reference. }
var
  Total: integer;

function Mix(A, B, C: integer): integer;
begin
  Result := (A + B * C) mod 1000;
end;

procedure Accumulate(var Sum: integer; Value: integer);
begin
  Sum := Sum + Value;
end;

procedure Run;
var
  I, T: integer;
begin
  T := 0;
  for I := 1 to 1000000 do
    Accumulate(T, Mix(I, T mod 17, 3));
  Total := T;
end;

begin
  Run;
end.
