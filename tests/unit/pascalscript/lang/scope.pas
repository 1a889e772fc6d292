const
  K = 10;
  Hello = 'hi';
  Half = K / 4;
  Big = K * K + 1;
  Letter = 'z';
type
  TArr = array[0..K - 1] of Integer;
var
  a: TArr; i, total: Integer; z: Integer = 3;

function Sum(const x: TArr): Integer;
var j: Integer;
begin
  Result := 0;
  for j := Low(x) to High(x) do Result := Result + x[j];
end;

function Shadow(K: Integer): Integer;
begin
  Result := K * 2;
end;

procedure Fill(var x: TArr; v: Integer);
var j: Integer;
begin
  for j := 0 to High(x) do x[j] := v + j;
end;

begin
  Fill(a, 1);
  total := Sum(a);
  Print(IntToStr(total) + ' ' + Hello + ' ' + FloatToStr(Half) + ' ' + IntToStr(Big) + Letter);
  Print(IntToStr(Shadow(3)) + ' ' + IntToStr(K) + ' ' + IntToStr(z));
  i := 0;
  while True do begin
    Inc(i);
    if i >= 4 then break;
  end;
  Print(IntToStr(i));
end.
