var d: Double; e: Extended; s: Single;
begin
  d := 1 / 3; Print(FloatToStr(d));
  Print(FloatToStr(0.1 + 0.2));
  Print(FloatToStr(1e15) + ' ' + FloatToStr(1e14) + ' ' + FloatToStr(123456789012345678));
  Print(FloatToStr(0.0001) + ' ' + FloatToStr(0.00001) + ' ' + FloatToStr(-2.5e-7));
  Print(FloatToStr(2.5) + ' ' + FloatToStr(-0.5) + ' ' + FloatToStr(100));
  Print(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-2.5)) + ' ' + IntToStr(Round(2.6)));
  Print(IntToStr(Trunc(2.9)) + ' ' + IntToStr(Trunc(-2.9)));
  Print(FloatToStr(Sqrt(2)));
  Print(FloatToStr(Frac(3.75)) + ' ' + FloatToStr(Int(-3.75)));
  e := 10; e := e / 4; Print(FloatToStr(e));
  s := 0.1; d := s; Print(FloatToStr(d));
  d := 7; Print(FloatToStr(d * 2 + 1));
  Print(FloatToStr(StrToFloat('3.25') * 2));
  Print(FloatToStr(Abs(-1.5)));
  d := 1e300; Print(FloatToStr(d * 10));
end.
