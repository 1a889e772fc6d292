// The delivered filters over statements whose title block holds lines that begin like each of
// their headings ("Document établi le 02/07/2016" before "Documenté SACEM"): every heading is
// found on its own line, in its own column, and the records read the right cells.
#include <gtest/gtest.h>

#include <QFile>

#include "RunFixture.h"
#include "TestSupport.h"

namespace {

QString delivered(const char* name) {
  QFile f(testsupport::sourceDir() + QStringLiteral("/filters/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each title line in the first column, where the header search tries every heading.
QByteArray statement(const QStringList& titles, const QByteArray& rest) {
  QByteArray out;
  for (const QString& t : titles) out += t.toUtf8() + "\n";
  return out + "\n" + rest;
}

TEST(DeliveredFilters, SacemTitleLinesAreNoHeadings) {
  RunHost h;
  for (const char* f : {"annonceur", "titrefilmsacem", "codefilmsacem", "diffuseur"})
    h.field(QString::fromLatin1(f), iftString, 100);
  h.field(QStringLiteral("duree"), iftInteger);
  h.field(QStringLiteral("documentesacem"), iftBoolean);
  h.field(QStringLiteral("coeffhoraire"), iftFloat);
  h.field(QStringLiteral("nbdiffusions"), iftInteger);
  h.field(QStringLiteral("titreproduitdiffuseur"), iftString, 200);
  h.field(QStringLiteral("titrefilmdiffuseur"), iftString, 200);
  h.field(QStringLiteral("str1"), iftString);
  // The same zones over a delimited file: the filter's workbook element is the only change.
  QString filter = delivered("diffusionssacem.filter");
  ASSERT_FALSE(filter.isEmpty());
  filter.replace(QStringLiteral("type=\"xls\" engine=\"auto\""),
                 QStringLiteral("type=\"csv\" delim=\";\""));
  h.imp->LoadFilter(h.write(QStringLiteral("sacem.filter"), filter.toUtf8()));
  h.input(statement(
      {"Annonceurs : voir la liste jointe", "Code film SACEM attribué à la déclaration",
       "Titre du film tel que déclaré", "Diffuseurs concernés : 12",
       "Document établi le 02/07/2016", "Durée totale des diffusions : 1 200 s",
       "Coefficient horaire selon le barème 2016", "Nombre de diffusions du mois : 3",
       "Titre produit et titre film selon le diffuseur", "Titre film diffuseur : voir annexe"},
      "Annonceur;Code film;Titre du film;Diffuseur;Durée (s);Documenté SACEM;Coefficient "
      "horaire;Nombre de diffusions;Titre produit diffuseur;Titre film diffuseur\n"
      "Café Moka;SP0001;Moka — Café 1;TF1;30;Oui;1,5;4;Café moulu;MOKA CAFÉ\n"));
  EXPECT_EQ(h.run(), prsOk);
  ASSERT_EQ(h.events.posts.size(), 1);
  const QString post = h.events.posts[0];
  for (const char* value :
       {"annonceur=str:Café Moka", "codefilmsacem=str:SP0001", "titrefilmsacem=str:Moka — Café 1",
        "diffuseur=str:TF1", "duree=int:30", "documentesacem=bool:true", "coeffhoraire=float:1.5",
        "nbdiffusions=int:4", "titreproduitdiffuseur=str:Café moulu",
        "titrefilmdiffuseur=str:MOKA CAFÉ"})
    EXPECT_TRUE(post.contains(QString::fromUtf8(value))) << value << " in " << post.toStdString();
}

TEST(DeliveredFilters, PerSecondTitleLinesAreNoHeadings) {
  RunHost h;
  h.level = h.imp->AddLevel(nullptr, QStringLiteral("valeursseconde"));
  h.field(QStringLiteral("periode"), iftInteger);
  h.field(QStringLiteral("diffuseur"), iftString);
  h.field(QStringLiteral("coderubrique"), iftString);
  h.field(QStringLiteral("dep"), iftFloat);
  h.field(QStringLiteral("drm"), iftFloat);
  for (const char* f : {"str1", "flt1", "flt2"})
    h.field(QString::fromLatin1(f), f[0] == 's' ? iftString : iftFloat);
  const QString filter = delivered("valeursseconde.filter");
  ASSERT_FALSE(filter.isEmpty());
  h.imp->LoadFilter(h.write(QStringLiteral("vs.filter"), filter.toUtf8()));
  h.input(statement({"Répartition 630 et 631", "Période de référence : 2015", "Diffuseur : tous",
                     "Code rubrique : voir l'annexe", "DEP et DRM en euros par seconde",
                     "DRM : droits de reproduction mécanique"},
                    "Répartition;Diffuseur;Code rubrique;DEP (€/s);DRM (€/s)\n"
                    "630;TF1;R000A;1,25;0,5\n"));
  EXPECT_EQ(h.run(), prsOk);
  ASSERT_EQ(h.events.posts.size(), 1);
  for (const char* value : {"periode=int:630", "diffuseur=str:TF1", "coderubrique=str:R000A",
                            "dep=float:1.25", "drm=float:0.5"})
    EXPECT_TRUE(h.events.posts[0].contains(QString::fromUtf8(value)))
        << value << " in " << h.events.posts[0].toStdString();
}

}  // namespace
