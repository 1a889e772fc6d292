#pragma once
// Placeholder declaration of the script engine's compiled script; the script work replaces it.
class TPSScript {
 public:
  virtual ~TPSScript() = default;
};
