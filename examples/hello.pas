{ A first script for vorn-script. It leaves its results in global variables,
  which --globals prints (scripts/run does this):
    vorn-script --globals examples/hello.pas }
var
  Greeting: string;
  SumOfSquares: integer;

function Square(N: integer): integer;
begin
  Result := N * N;
end;

var
  I: integer;
begin
  Greeting := 'Hello from VORN IDE';
  SumOfSquares := 0;
  for I := 1 to 10 do
    SumOfSquares := SumOfSquares + Square(I);
end.
