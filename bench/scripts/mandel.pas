{ A Mandelbrot set on a 400 x 300 grid: untyped locals, real division and a
  while loop whose condition joins two tests with and. }
var
  Inside, Iterations: Integer;

procedure Run;
var
  X, Y, Cr, Ci, Zr, Zi, T, N;
begin
  Inside := 0;
  Iterations := 0;
  for Y := 0 to 299 do
    for X := 0 to 399 do
    begin
      Cr := X * 3 / 400 - 2.2;
      Ci := Y * 2.4 / 300 - 1.2;
      Zr := 0;
      Zi := 0;
      N := 0;
      while (N < 100) and (Zr * Zr + Zi * Zi <= 4) do
      begin
        T := Zr * Zr - Zi * Zi + Cr;
        Zi := 2 * Zr * Zi + Ci;
        Zr := T;
        N := N + 1;
      end;
      if N = 100 then
        Inside := Inside + 1;
      Iterations := Iterations + N;
    end;
end;

begin
  Run;
end.
