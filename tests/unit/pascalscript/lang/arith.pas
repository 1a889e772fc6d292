var i, j: Integer; k: Int64; b: Byte; w: Word; c: Cardinal;
begin
  i := 7; j := -3;
  Print(IntToStr(i div j) + ' ' + IntToStr(i mod j) + ' ' + IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2));
  Print(IntToStr(i * j + 2 - 10));
  k := MaxInt; k := k + 1; Print(IntToStr(k));
  b := 250; b := b + 10; Print(IntToStr(b));
  w := 0; w := w - 1; Print(IntToStr(w));
  c := 4000000000; Print(IntToStr(c));
  Print(IntToStr(1 shl 10) + ' ' + IntToStr(1024 shr 3) + ' ' + IntToStr(5 and 3) + ' ' + IntToStr(5 or 3) + ' ' + IntToStr(5 xor 3));
  Print(IntToStr(not 0));
  Print(IntToStr(2 + 3 * 4 - 6 div 2));
  Print(IntToStr(Abs(-5)) + ' ' + IntToStr(Sqr(7)));
  Print(BoolToStr(Odd(3)) + BoolToStr(Odd(4)));
  Print(IntToStr(Ord('A')) + Chr(66) + IntToStr(Succ(5)) + IntToStr(Pred(5)));
  Inc(i); Inc(i, 10); Dec(j, 2); Print(IntToStr(i) + ' ' + IntToStr(j));
  Print(IntToStr(High(Integer)) + ' ' + IntToStr(Low(Integer)) + ' ' + IntToStr(High(Byte)));
end.
