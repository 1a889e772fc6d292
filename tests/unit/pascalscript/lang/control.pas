var i, j, n: Integer; s: string;
begin
  n := 0;
  for i := 1 to 10 do begin
    if i mod 2 = 0 then continue;
    if i > 7 then break;
    n := n + i;
  end;
  Print(IntToStr(n) + ' ' + IntToStr(i));
  s := '';
  for i := 3 downto 1 do s := s + IntToStr(i);
  Print(s);
  i := 0;
  while i < 5 do i := i + 2;
  Print(IntToStr(i));
  i := 0;
  repeat i := i + 3 until i > 10;
  Print(IntToStr(i));
  for i := 1 to 0 do Print('never');
  n := 0;
  for i := 1 to 3 do for j := 1 to 3 do begin if j = 2 then break; n := n + 1; end;
  Print(IntToStr(n));
  for i := 0 to 6 do
    case i of
      0: Print('zero');
      1, 2: Print('one or two');
      3..4: Print('three to four');
    else
      Print('other ' + IntToStr(i));
    end;
  if (i > 100) and (10 div (i - i) = 0) then Print('no') else Print('short');
  if (i < 100) or (10 div (i - i) = 0) then Print('short too');
end.
