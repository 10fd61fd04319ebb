{ Primes by a sieve over a global array of Booleans, a histogram of the gaps
  between them in a global array of numbers, and a bubble sort of a global
  untyped array: arrays indexed by expressions. }
var
  Composite: array[200000] of Boolean;
  Gaps: array[50] of Integer;
  Data: array[1999];
  Primes, LargestPrime, CommonGap, Unsorted, Smallest, Largest: Integer;

procedure Sieve;
var
  I, J, Previous: Integer;
begin
  for I := 0 to 200000 do
    Composite[I] := False;
  I := 2;
  while I * I <= 200000 do
  begin
    if not Composite[I] then
    begin
      J := I * I;
      while J <= 200000 do
      begin
        Composite[J] := True;
        J := J + I;
      end;
    end;
    I := I + 1;
  end;
  for I := 0 to 50 do
    Gaps[I] := 0;
  Primes := 0;
  Previous := 2;
  for I := 2 to 200000 do
    if not Composite[I] then
    begin
      Primes := Primes + 1;
      Gaps[(I - Previous) div 2] := Gaps[(I - Previous) div 2] + 1;
      Previous := I;
    end;
  LargestPrime := Previous;
  CommonGap := 1;
  for I := 2 to 50 do
    if Gaps[I] > Gaps[CommonGap] then
      CommonGap := I;
  CommonGap := CommonGap * 2;
end;

procedure BubbleSort;
var
  I, J, T, Swapped;
begin
  T := 17;
  for I := 0 to 1999 do
  begin
    T := (T * 75 + 74) mod 65537;
    Data[I] := T mod 10000;
  end;
  I := 1999;
  Swapped := True;
  while (I > 0) and Swapped do
  begin
    Swapped := False;
    for J := 0 to I - 1 do
      if Data[J] > Data[J + 1] then
      begin
        T := Data[J];
        Data[J] := Data[J + 1];
        Data[J + 1] := T;
        Swapped := True;
      end;
    I := I - 1;
  end;
  Unsorted := 0;
  for I := 1 to 1999 do
    if Data[I - 1] > Data[I] then
      Unsorted := Unsorted + 1;
  Smallest := Data[0];
  Largest := Data[1999];
end;

begin
  Sieve;
  BubbleSort;
end.
