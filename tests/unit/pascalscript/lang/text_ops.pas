var s, t: string; c: Char; i: Integer;
begin
  s := 'Hello, World';
  Print(IntToStr(Length(s)) + ' ' + Copy(s, 1, 5) + '|' + Copy(s, 8, 100) + '|' + Copy(s, 0, 2) + '|' + Copy(s, 20, 2) + '|');
  Print(IntToStr(Pos('World', s)) + ' ' + IntToStr(Pos('x', s)));
  Print(UpperCase(s) + ' ' + LowerCase(s));
  Print(UpperCase('éa') + LowerCase('ÉA'));
  Print('[' + Trim('  a b  ') + '][' + TrimLeft('  a ') + '][' + TrimRight('  a ') + ']');
  t := s; Delete(t, 1, 7); Print(t);
  t := 'abc'; Insert('XY', t, 2); Print(t);
  t := 'abc'; Insert('XY', t, 10); Print(t);
  Print(StringReplace('a-b-c', '-', '+', []) + ' ' + StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  Print(StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase]));
  c := s[1]; Print(c + s[Length(s)]);
  t := 'abc'; t[2] := 'Z'; Print(t);
  t := ''; for i := 1 to 3 do t := t + IntToStr(i); Print(t);
  Print('it''s' + #65 + #$42);
  Print(IntToStr(CompareStr('a', 'b')) + ' ' + BoolToStr(SameText('AbC', 'aBc')));
  Print(StringOfChar('*', 3) + QuotedStr('x''y'));
  Print(IntToHex(255, 4));
  t := 'héllo'; Print(IntToStr(Length(t)) + UpperCase(t) + AnsiUpperCase(t));
  SetLength(t, 2); Print(t);
  Print(IntToStr(StrToInt('  42')) + ' ' + IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToIntDef('x', -1)) + ' ' + IntToStr(StrToIntDef('12', 0)));
  if 'abc' < 'abd' then Print('lt');
  if 'b' > 'abc' then Print('gt');
end.
