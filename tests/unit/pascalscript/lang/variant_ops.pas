var v, w: Variant; s: string; i: Integer; d: Double;
begin
  v := 5; w := 7; Print(VarToStr(v + w));
  v := 'ab'; w := 'cd'; Print(VarToStr(v + w));
  v := '12'; w := 3; Print(VarToStr(v + w));
  v := 2.5; w := 2; Print(VarToStr(v * w));
  v := 7; w := 2; Print(VarToStr(v / w) + ' ' + VarToStr(v div w) + ' ' + VarToStr(v mod w));
  v := Null; w := 1; Print('[' + VarToStr(v + w) + ']');
  if VarIsNull(v + w) then Print('null spreads');
  if VarIsNull(v) then Print('is null');
  v := Unassigned; if VarIsEmpty(v) then Print('empty');
  v := 'x'; s := v; Print(s);
  v := 42; i := v; Print(IntToStr(i + 1));
  v := '3.5'; d := v; Print(FloatToStr(d * 2));
  v := True; Print(VarToStr(v));
  v := 10; if v > 5 then Print('gt');
  v := 'abc'; if v = 'abc' then Print('eq');
  v := Null; if v = Null then Print('null eq null');
  v := 1; w := Null; if v <> w then Print('1 ne null');
  v := -4; Print(VarToStr(-v) + ' ' + VarToStr(Abs(v)));
  v := 3; i := 4; Print(VarToStr(v + i));
  s := 'n=' + VarToStr(v); Print(s);
  v := 1.5; Print(Format('%s', [VarToStr(v)]));
end.
