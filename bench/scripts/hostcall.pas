{ Host calls: a method of a registered host object, called early-bound (the
  object's class known when compiling) and late-bound (through a variable
  holding the object, looked up by name when running). Run with --bench-sample. }
var
  Early, Late: integer;

procedure Run;
var
  I, T: integer;
  O: Variant;
begin
  T := 0;
  for I := 1 to 500000 do
    T := T + BenchSample.Weigh(I, 'text');
  Early := T;
  O := BenchSample;
  T := 0;
  for I := 1 to 500000 do
    T := T + O.Weigh(I, 'text');
  Late := T;
end;

begin
  Run;
end.
