var g: Integer;

function Fact(n: Integer): Int64;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);
end;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

function Twice(const s: string): string;
begin
  Twice := s + s;
end;

function FirstNeg(a, b, c: Integer): Integer;
begin
  Result := 0;
  if a < 0 then begin Result := a; Exit; end;
  if b < 0 then Exit(b);
  Result := c;
end;

procedure Bump;
begin
  g := g + 1;
end;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

var x, y: Integer;
begin
  Print(IntToStr(Fact(20)));
  x := 1; y := 2; Swap(x, y); Print(IntToStr(x) + IntToStr(y));
  Print(Twice('ab'));
  Print(IntToStr(FirstNeg(1, -2, 3)) + IntToStr(FirstNeg(-1, 2, 3)) + IntToStr(FirstNeg(1, 2, 3)));
  g := 0; Bump; Bump; Print(IntToStr(g));
  if IsEven(10) and IsOdd(7) then Print('mutual');
end.
