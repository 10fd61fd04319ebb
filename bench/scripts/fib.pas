{ Recursive calls: the naive Fibonacci function. }
var
  Answer: integer;

function Fib(N: integer): integer;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;

begin
  Answer := Fib(32);
end.
