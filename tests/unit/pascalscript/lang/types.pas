type
  TColor = (Red, Green, Blue);
  TPoint = record x, y: Integer; name: string; end;
  TInts = array of Integer;
var
  c: TColor; p, q: TPoint; a: array[1..3] of Integer; d: TInts; e: TInts; i: Integer;
  m: array[0..1, 0..1] of Integer; cs: set of Byte; ch: Char; st: set of TColor;
begin
  c := Green; Print(IntToStr(Ord(c)) + ' ' + IntToStr(Ord(High(TColor))));
  c := Succ(c); if c = Blue then Print('blue');
  p.x := 1; p.y := 2; p.name := 'p'; q := p; q.x := 10; q.name := 'q';
  Print(IntToStr(p.x) + p.name + IntToStr(q.x) + q.name);
  for i := 1 to 3 do a[i] := i * i;
  Print(IntToStr(a[1] + a[2] + a[3]) + ' ' + IntToStr(Low(a)) + IntToStr(High(a)) + IntToStr(Length(a)));
  SetLength(d, 3); d[0] := 5; d[2] := 7;
  Print(IntToStr(Length(d)) + ' ' + IntToStr(High(d)) + ' ' + IntToStr(d[0] + d[1] + d[2]));
  e := d; e[1] := 9; Print(IntToStr(d[1]));
  SetLength(d, 5); d[1] := 1; Print(IntToStr(e[1]) + IntToStr(Length(d)) + IntToStr(d[4]));
  m[1, 1] := 4; m[0][1] := 3; Print(IntToStr(m[1][1] + m[0, 1]));
  cs := [Ord('a')..Ord('c'), Ord('x')];
  if Ord('b') in cs then Print('b in');
  if not (Ord('d') in cs) then Print('d out');
  ch := 'q';
  if ch in ['a'..'z'] then Print('lower');
  st := [Red, Blue]; st := st + [Green] - [Red];
  if (Green in st) and not (Red in st) then Print('set ops');
  if 5 in [1, 3, 5] then Print('five');
end.
