begin
  Print(Format('%d|%5d|%-5d|%.3d|%x|%s|%5s|%-5s|%.2s', [42, 42, 42, 7, 255, 'ab', 'ab', 'ab', 'abc']));
  Print(Format('%f|%.1f|%.0f|%8.3f|%.2f|%.2f', [3.14159, 2.25, 2.5, -1.5, 0.125, 1.005]));
  Print(Format('%.3e|%.5e', [0.000123, -98765.4321]));
  Print(Format('%g|%g|%g', [0.5, 1e20, 123.456]));
  Print(Format('%n', [1234567.891]));
  Print(Format('%d%%', [50]));
  Print(Format('%1:s %0:s', ['a', 'b']));
  Print(Format('%*d|', [5, 3]));
  Print(Format('[%s]', ['']));
  Print(Format('%d', [-12]) + Format('%u', [12]));
end.
