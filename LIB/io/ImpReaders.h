#pragma once
// Placeholder declarations of the readers; the input-files work replaces this file.
class ImpWorkbook {
 public:
  virtual ~ImpWorkbook() = default;
};
class ImpSheet {
 public:
  virtual ~ImpSheet() = default;
};
class ImpMappedText {
 public:
  virtual ~ImpMappedText() = default;
};
class ImpStreamReader {
 public:
  virtual ~ImpStreamReader() = default;
};
