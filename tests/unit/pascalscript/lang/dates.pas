var d: TDateTime; y, m, dd, h, n, s, ms: Word; ok: Boolean;
begin
  d := EncodeDate(2024, 2, 29);
  Print(FloatToStr(d));
  DecodeDate(d + 1, y, m, dd); Print(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(dd));
  Print(IntToStr(DayOfWeek(d)));
  d := EncodeDate(1899, 12, 30) + EncodeTime(13, 45, 30, 500);
  DecodeTime(d, h, n, s, ms); Print(IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms));
  ok := TryEncodeDate(2023, 2, 29, d); if not ok then Print('no feb 29');
  ok := TryEncodeTime(25, 0, 0, 0, d); if not ok then Print('no 25h');
  d := EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 8);
  Print(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', d));
  Print(FormatDateTime('d/m/yy h:n:s', d));
  Print(FormatDateTime('"at" hh"h"nn', d));
  Print(IntToStr(DateTimeToUnix(EncodeDate(2000, 1, 1))));
  Print(FormatDateTime('yyyy-mm-dd hh:nn', UnixToDateTime(86400 * 365)));
  d := EncodeDate(1, 1, 1); Print(FloatToStr(d));
  d := EncodeDate(9999, 12, 31); Print(FloatToStr(d));
  if Now > EncodeDate(2020, 1, 1) then Print('now is late');
  if Date <= Now then Print('date before now');
  if Time < 1 then Print('time fraction');
  try
    d := EncodeDate(2023, 13, 1);
  except
    on E: Exception do Print('encode error');
  end;
end.
