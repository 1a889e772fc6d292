#pragma once
// The tables of a complete schema, as the catalogue names them, in their order by name.
#include <QStringList>

inline const QStringList kTables = {"annonceurs", "codesfilms",         "codesrubriquesdiffuseurs",
                                    "diffuseurs", "diffusions",         "films",
                                    "imports",    "libellesdiffuseurs", "valeursseconde"};
