{ Recursive calls: the naive Fibonacci function. }
function Fib(N: integer): integer;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

begin
  ShowMessage(IntToStr(Fib(32)));
end.
