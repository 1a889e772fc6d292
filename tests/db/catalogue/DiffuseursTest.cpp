// The broadcaster merge on the real server: one transaction, labels and broadcasts moved, the
// other candidates deleted, nothing left of a refused merge.
#include "ScreensFixture.h"
#include "catalogue/Diffuseurs.h"
#include "widgets/EditTable.h"
#include "widgets/ScreenSupport.h"

namespace {

class DiffuseursTest : public ScreensDb {
 protected:
  Diffuseurs data{screenDb()};
  // Everything a merge may touch, one line per table.
  QStringList state() {
    return {
        column("SELECT iddiffuseur || ':' || nom FROM diffuseurs ORDER BY 1").join(' '),
        column("SELECT iddiffuseur || ':' || libelle FROM libellesdiffuseurs ORDER BY 1").join(' '),
        column("SELECT coalesce(iddiffuseur::text, '-') || ':' || count(*) FROM diffusions "
               "GROUP BY iddiffuseur ORDER BY 1")
            .join(' '),
        column("SELECT iddiffuseur || ':' || periode FROM valeursseconde ORDER BY 1").join(' '),
        column("SELECT iddiffuseur || ':' || coderubrique FROM codesrubriquesdiffuseurs")
            .join(' ')};
  }
  void addPlainBroadcasters() {
    // Three broadcasters with labels and broadcasts but no values and no heading codes.
    exec("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (10, 'A'), (11, 'B'), (12, 'C')");
    exec(
        "INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) VALUES (10, 'A1'), (11, 'B1'), "
        "(12, 'C1'), (12, 'C2')");
    exec(
        "INSERT INTO diffusions (iddiffuseur, idfilm, periode) VALUES (10, 1, 630), (11, 1, 630), "
        "(12, 2, 630), (12, 2, 631)");
  }
};

TEST_F(DiffuseursTest, MergingThreeKeepsOneWithEveryLabelAndBroadcastInAnyOrder) {
  addPlainBroadcasters();
  const QStringList before = state();
  for (const std::vector<int>& order : {std::vector<int>{10, 11, 12}, {12, 10, 11}}) {
    SCOPED_TRACE(order[0]);
    data.merge(11, order);
    EXPECT_EQ(scalar("SELECT string_agg(nom, ',' ORDER BY nom) FROM diffuseurs WHERE iddiffuseur "
                     ">= 10"),
              "B");
    EXPECT_EQ(column("SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur=11 ORDER BY 1"),
              QStringList({"A1", "B1", "C1", "C2"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM diffusions WHERE iddiffuseur=11"), "4");
    // The seed's broadcasters are untouched.
    EXPECT_EQ(scalar("SELECT count(*) FROM diffuseurs WHERE iddiffuseur < 10"), "3");
    // Again from the same start.
    SetUp();
    addPlainBroadcasters();
    EXPECT_EQ(state(), before);
  }
}

TEST_F(DiffuseursTest, ARefusedDeleteRollsTheWholeMergeBack) {
  // TF1 has per-second values and a heading code, M6 per-second values: they stay with their
  // broadcaster, so deleting them is refused by the references.
  const QStringList before = state();
  for (int keep : {difC8, difM6}) {
    SCOPED_TRACE(keep);
    try {
      data.merge(keep, {difTF1, difM6, difC8});
      ADD_FAILURE() << "the merge went through";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("foreign key")) << e.what();
    }
    EXPECT_EQ(state(), before);
  }
  // The connection is usable afterwards (no transaction left open).
  data.merge(difC8, {difC8});
  EXPECT_EQ(state(), before);
  ASSERT_TRUE(screenDb().transaction());
  screenDb().rollback();
}

TEST_F(DiffuseursTest, CandidatesAreBoundNotPasted) {
  RowsModel m({{"iddiffuseur", "iddiffuseur", "", GridColumn::Number, 0},
               {"nom", "nom", "", GridColumn::Text, 0}});
  data.candidates({difM6, difTF1}, m);
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.value(0, "nom").toString(), "M6");
  EXPECT_EQ(m.value(1, "nom").toString(), "TF1");
  data.candidates({}, m);
  EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(DiffuseursTest, RecordNameAndLabels) {
  DiffuseurValues v = data.load(difTF1);
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.nom, "TF1");
  EXPECT_FALSE(data.load(999).found);
  data.saveName(v, "TF1 (groupe)");
  EXPECT_EQ(v.nom, "TF1 (groupe)");
  EXPECT_EQ(scalar("SELECT nom FROM diffuseurs WHERE iddiffuseur=1"), "TF1 (groupe)");

  // The labels of one broadcaster, as its record's grid edits them.
  EditTable labels(screenDb(), "libellesdiffuseurs", "ORDER BY idlibellediffuseur");
  labels.setParentRow("iddiffuseur", int(difTF1));
  ASSERT_TRUE(labels.select());
  ASSERT_EQ(labels.rowCount(), 2);
  const int libelle = labels.fieldIndex("libelle");
  ASSERT_TRUE(labels.appendRow());
  ASSERT_TRUE(labels.setData(labels.index(2, libelle), "TF-1"));
  QString error;
  ASSERT_TRUE(labels.post(&error)) << error.toStdString();
  ASSERT_TRUE(labels.setData(labels.index(2, libelle), "TF 1 HD"));
  ASSERT_TRUE(labels.post(&error)) << error.toStdString();
  EXPECT_EQ(column("SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur=1 ORDER BY "
                   "idlibellediffuseur"),
            QStringList({"TF1", "TF 1", "TF 1 HD"}));
  ASSERT_TRUE(labels.removeRow(2));
  ASSERT_TRUE(labels.post(&error)) << error.toStdString();
  EXPECT_EQ(labels.rowCount(), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM libellesdiffuseurs WHERE iddiffuseur=1"), "2");
}

}  // namespace
