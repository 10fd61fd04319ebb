{ Text handling as item scripts do it: codes built with IntToStr, cut apart
  with Pos and Copy, names in capitals, lengths compared, and a case on a
  piece of text. }
var
  Codes, Even, Sevens, Checksum, Longest: Integer;
  LastName: string;

procedure Run;
var
  I, P, Code, Rest, Number, Name;
begin
  Codes := 0;
  Even := 0;
  Sevens := 0;
  Checksum := 0;
  Longest := 0;
  for I := 1 to 100000 do
  begin
    Code := 'rm-' + IntToStr(I mod 977) + '-' + IntToStr(I);
    Rest := Copy(Code, 4, Length(Code));
    P := Pos('-', Rest);
    Number := Copy(Rest, 1, P - 1);
    Name := UpperCase(Copy(Code, 1, 2)) + '/' + Number;
    case Copy(Number, Length(Number), 1) of
      '0', '2', '4', '6', '8': Even := Even + 1;
      '7': Sevens := Sevens + 1;
    else
      Checksum := Checksum + Length(Rest) - P;
    end;
    if Length(Name) > Longest then
      Longest := Length(Name);
    Codes := Codes + 1;
    LastName := Name;
  end;
end;

begin
  Run;
end.
