{ A first script for vorn-script. ShowMessage prints its text on standard
  output; the results are also left in global variables, which --globals
  prints after the run (scripts/run does this):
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
  ShowMessage(Greeting);
  SumOfSquares := 0;
  for I := 1 to 10 do
    SumOfSquares := SumOfSquares + Square(I);
  ShowMessage('The squares of 1 to 10 add up to ' + IntToStr(SumOfSquares));
end.
