var t: string;
begin
  t := Trim(GetString('nom'));
  if Pos('X', t) > 0 then log('x found: ' + t);
  nom := Copy(t, 1, 10);
  duree := duree * 2 + StrToIntDef(Copy(t, 1, 2), 0);
end.
