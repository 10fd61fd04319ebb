{ A numeric loop mixing integer and floating-point arithmetic. }
var
  S: integer;
  F: double;

procedure Run;
var
  I: integer;
begin
  S := 0;
  F := 0.0;
  for I := 1 to 3000000 do
  begin
    S := S + I mod 7 - (I div 1000) mod 3;
    F := F + I * 0.5;
  end;
end;

begin
  Run;
end.
