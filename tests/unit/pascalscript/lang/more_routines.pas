var s: string;
begin
  Print(FormatFloat('0.00', 3.14159) + '|' + FormatFloat('#,##0.00', 1234567.891) + '|' + FormatFloat('0', 2.5) + '|' + FormatFloat('#.##', 0.5));
  Print(FormatFloat('000', 7) + '|' + FormatFloat('0.0', -1.25) + '|' + FormatFloat('0.00;(0.00)', -3.5) + '|' + FormatFloat('#,##0', 999));
  Print(FormatFloat('0.###', 1.5) + '|' + FormatFloat('0.00', 0) + '|' + FormatFloat('0.00 EUR', 12));
  Print(FloatToStr(Round(Sin(Pi / 2) * 1000) / 1000) + ' ' + FloatToStr(Round(Cos(0))));
  s := 'abc';
  Print(IntToStr(Ord(s[2])) + ' ' + IntToStr(Pos('c', s)));
  Print(Format('%.2f %s %d', [1.005, 'x', Length(s)]));
  Print(IntToStr(Trunc(1e10)) + ' ' + IntToStr(Round(-0.5)) + ' ' + IntToStr(Round(1.5)));
end.
