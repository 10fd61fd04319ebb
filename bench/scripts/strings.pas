{ String building (appending, number to text) and searching (Pos). }
var
  Size, Total, Found: integer;

procedure Run;
var
  I, K: integer;
  S, T: string;
begin
  S := ',';
  for I := 1 to 10000 do
    S := S + IntToStr(I mod 1000) + ',';
  Total := 0;
  for I := 1 to 300000 do
  begin
    T := 'key' + IntToStr(I);
    Total := Total + Length(T);
  end;
  Found := 0;
  for K := 1 to 3000 do
    Found := Found + Pos(',' + IntToStr(K) + ',', S);
  Size := Length(S);
end;

begin
  Run;
end.
