{ Results left in global variables; print them with
    vorn-script --globals examples/globals.pas
  or run one routine alone with --entry, e.g. --entry Fill. }
var
  Squares: integer;
  Largest: integer;
  Words: string;
  Primes: array[9];

procedure Fill;
var
  N, K, Found: integer;
  Prime: boolean;
begin
  N := 2;
  Found := 0;
  while Found <= 9 do
  begin
    Prime := True;
    K := 2;
    while (K * K <= N) and Prime do
    begin
      if N mod K = 0 then
        Prime := False;
      K := K + 1;
    end;
    if Prime then
    begin
      Primes[Found] := N;
      Found := Found + 1;
    end;
    N := N + 1;
  end;
  Largest := Primes[9];
end;

function Square(N: integer): integer;
begin
  Result := N * N;
end;

var
  I: integer;
begin
  Squares := 0;
  for I := 1 to 10 do
    Squares := Squares + Square(I);
  Words := 'Hello' + ', ' + 'VORN IDE';
  Fill;
end.
