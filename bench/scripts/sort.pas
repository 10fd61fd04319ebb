{ Array sort: quicksort of 200,000 pseudo-random integers held in an array. }
var
  A: array[199999];
  Unsorted, First, Middle, Last: integer;

procedure QuickSort(Lo, Hi: integer);
var
  I, J, P, T: integer;
begin
  I := Lo;
  J := Hi;
  P := A[(Lo + Hi) div 2];
  repeat
    while A[I] < P do
      I := I + 1;
    while A[J] > P do
      J := J - 1;
    if I <= J then
    begin
      T := A[I];
      A[I] := A[J];
      A[J] := T;
      I := I + 1;
      J := J - 1;
    end;
  until I > J;
  if Lo < J then
    QuickSort(Lo, J);
  if I < Hi then
    QuickSort(I, Hi);
end;

procedure Run;
var
  I, X: integer;
begin
  X := 1;
  for I := 0 to 199999 do
  begin
    X := (X * 75 + 74) mod 65537;
    A[I] := X;
  end;
  QuickSort(0, 199999);
  Unsorted := 0;
  for I := 1 to 199999 do
    if A[I - 1] > A[I] then
      Unsorted := Unsorted + 1;
  First := A[0];
  Middle := A[100000];
  Last := A[199999];
  A := 0; { keep the printed globals short }
end;

begin
  Run;
end.
