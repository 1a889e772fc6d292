begin value := UpperCase(value); end.
