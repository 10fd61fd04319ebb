{ A first script for vorn-script: a routine, a loop and a message. }
var
  Greeting: string;
  Total, I: integer;

function Square(N: integer): integer;
begin
  Result := N * N;
end;

begin
  Greeting := 'Hello from VORN IDE';
  Total := 0;
  for I := 1 to 10 do
    Total := Total + Square(I);
  ShowMessage(Greeting + ': the squares of 1 to 10 add up to ' + IntToStr(Total));
end.
