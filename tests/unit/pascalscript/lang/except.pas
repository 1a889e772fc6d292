var i: Integer; s: string;

procedure Fail(const m: string);
begin
  raise Exception.Create(m);
end;

function Safe(n: Integer): string;
begin
  try
    Result := IntToStr(100 div n);
  except
    Result := 'div error';
  end;
end;

begin
  try
    Fail('boom');
  except
    on E: Exception do Print('caught ' + E.Message);
  end;
  Print(Safe(4) + ' ' + Safe(0));
  s := '';
  try
    try
      s := s + 'a';
      Fail('x');
      s := s + 'b';
    finally
      s := s + 'f';
    end;
  except
    s := s + 'e';
  end;
  Print(s);
  for i := 1 to 3 do begin
    try
      if i = 2 then continue;
      s := s + IntToStr(i);
    finally
      s := s + '.';
    end;
  end;
  Print(s);
  try
    try
      StrToInt('zz');
    except
      on E: Exception do begin Print('inner'); raise; end;
    end;
  except
    Print('outer');
  end;
  try
    i := StrToInt('12x');
  except
    Print('bad int');
  end;
end.
