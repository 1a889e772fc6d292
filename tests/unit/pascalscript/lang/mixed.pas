type
  TItem = record name: string; qty: Integer; price: Currency; end;
  TItems = array of TItem;
var
  items: TItems; i: Integer; total: Currency; c: Char; s: string; v: Variant; cur: Currency;

procedure AddItem(var list: TItems; const n: string; q: Integer; p: Currency);
begin
  SetLength(list, Length(list) + 1);
  list[High(list)].name := n;
  list[High(list)].qty := q;
  list[High(list)].price := p;
end;

function Describe(const it: TItem): string;
begin
  Result := it.name + ' x' + IntToStr(it.qty) + ' @ ' + CurrToStr(it.price);
end;

begin
  AddItem(items, 'pen', 3, 1.25);
  AddItem(items, 'book', 1, 12.5);
  total := 0;
  for i := 0 to High(items) do begin
    Print(Describe(items[i]));
    total := total + items[i].qty * items[i].price;
  end;
  Print(CurrToStr(total));
  cur := 10; cur := cur / 3; Print(CurrToStr(cur));
  cur := 2.5; cur := cur * 2.5; Print(CurrToStr(cur));
  v := cur; Print(VarToStr(v));
  s := '';
  for c := 'a' to 'e' do
    case c of
      'a', 'e': s := s + UpperCase(c);
      'b'..'c': s := s + c + c;
    else
      s := s + '-';
    end;
  Print(s);
  s := 'x=1;y=2;z=3';
  while Pos(';', s) > 0 do begin
    Print(Copy(s, 1, Pos(';', s) - 1));
    Delete(s, 1, Pos(';', s));
  end;
  Print(s);
  Print(Copy('abc', 2, -1) + '|' + Copy('abc', -5, 2) + '|');
  s := 'abc'; Delete(s, 0, 1); Delete(s, 10, 1); Delete(s, 2, 100); Print(s);
  i := 17;
  Print(IntToStr(i div 5 * 5 + i mod 5) + ' ' + BoolToStr(not (i > 10) or (i < 20)));
end.
