// Every fault the loader reports: one small filter per message, each failing with its exact text.

#include "LoaderFixture.h"

using namespace loadertest;

namespace {

struct ErrorCase {
  const char* name;
  QString filter;
  QString message;
};

// A zone Main whose only field carries `attrs` and `inner`.
QString fieldCase(const QString& attrs, const QString& inner = {}) {
  return doc(zones(zone({}, "<field name=\"titre\" " + attrs + ">" + inner + "</field>")));
}
QString helperCase(const QString& attrs) {
  return fieldCase(QStringLiteral("col=\"1\""), "<helper " + attrs + "/>");
}
QString conditionCase(const QString& newrec) {
  return doc(zones(zone({}, "<field name=\"titre\" col=\"1\"/>" + newrec)));
}

const QString kLookup = QStringLiteral("<lookups><lookup name=\"L\" valuetype=\"string\">");

std::vector<ErrorCase> documentCases() {
  return {
      {"lookup_without_name", doc("<lookups><lookup valuetype=\"string\"/></lookups>"),
       "Chaque lookup doit avoir un \"name\""},
      {"lookup_without_valuetype", doc("<lookups><lookup name=\"L\"/></lookups>"),
       "Le lookup \"L\" n'a pas de \"valuetype\""},
      {"lookup_valuetype_capital",
       doc("<lookups><lookup name=\"L\" valuetype=\"String\"/></lookups>"),
       "valuetype \"String\" inconnue pour le lookup L"},
      {"entry_without_key", doc(kLookup + "<entry value=\"1\"/></lookup></lookups>"),
       "Lookup L : une entrée n'a pas de \"key\""},
      {"entry_without_key_nor_value", doc(kLookup + "<entry/></lookup></lookups>"),
       "Lookup L : une entrée n'a pas de \"key\""},
      {"entry_without_value", doc(kLookup + "<entry key=\"a\"/></lookup></lookups>"),
       "Lookup L : une entrée n'a pas de \"value\""},
      {"subzone_without_name",
       doc("<subzones><subzone col=\"1\" regex=\"x\" skipline=\"0\"/></subzones>"),
       "Chaque subzone doit avoir un \"name\""},
      {"subzone_without_col",
       doc("<subzones><subzone name=\"S\" regex=\"x\" skipline=\"0\"/></subzones>"),
       "La subzone S doit avoir un \"col\""},
      {"subzone_without_regex",
       doc("<subzones><subzone name=\"S\" col=\"1\" skipline=\"0\"/></subzones>"),
       "La subzone S doit avoir une \"regex\""},
      {"subzone_without_skipline",
       doc("<subzones><subzone name=\"S\" col=\"1\" regex=\"x\"/></subzones>"),
       "Vous devez préciser \"skipline=1 ou 0\" pou la subzone S"},
      {"option_without_name", doc("<option type=\"string\"/>"),
       "Chaque option doit avoir un \"name\""},
      {"option_without_type", doc("<option name=\"O\"/>"), "Chaque option doit avoir un \"type\""},
      {"option_unknown_type", doc("<option name=\"O\" type=\"Texte\"/>"),
       "type \"texte\" inconnue pour l'option O"},
      {"transformer_without_section", doc("<transformer find=\"x\" action=\"skipline\"/>"),
       "Chaque transformer doit avoir une \"section\""},
      {"transformer_unknown_section",
       doc("<transformer section=\"HEAD\" find=\"x\" action=\"skipline\"/>"),
       "La section d'un transformer doit être HEADER, BODY ou HEADER+BODY"},
      {"transformer_without_find", doc("<transformer section=\"B\" action=\"skipline\"/>"),
       "Le transformer doit avoir un \"find\""},
      {"transformer_unknown_action",
       doc("<transformer section=\"B\" find=\"x\" action=\"Drop\" replace=\"y\"/>"),
       "Transformer : Action inconnue : drop"},
      {"transformer_without_edit", doc("<transformer section=\"B\" find=\"x\"/>"),
       "Le transformer doit avoir un \"replace\" ou un \"replaceall\" ou une \"action\""},
      {"filter_without_type", doc("<filter delim=\";\"/>"),
       "Type de fichier non défini : <filter type=\"???\">"},
      {"filter_unknown_type", doc("<filter type=\"XLSX\"/>"), "Type de fichier inconnu : xlsx"},
      {"csv_without_delim", doc("<filter type=\"csv\"/>"),
       "Pas de délimiteur indiqué pour un import CSV"},
      {"reconcile_on_xls", doc("<filter type=\"xls\" reconcile=\"1\"/>"),
       "reconcile ne fonctionne qu'avec le moteur \"fileread\""},
      {"reconcile_on_fix_memorymap", doc("<filter type=\"fix\" reconcile=\"0\"/>"),
       "reconcile ne fonctionne qu'avec le moteur \"fileread\""},
      {"removenulls_on_stream",
       doc("<filter type=\"csv\" delim=\";\" engine=\"stream\" removenulls=\"1\"/>"),
       "removenulls ne fonctionne qu'avec le moteur \"fileread\""},
  };
}

std::vector<ErrorCase> zoneCases() {
  const QString f = QStringLiteral("<field name=\"titre\" col=\"1\"/>");
  return {
      {"zone_redeclared_other_case",
       doc(zones(zone({}) + zone({}).replace("\"Main\"", "\"MAIN\""))), "Zone MAIN redeclared"},
      {"zone_empty_name", doc(zones("<zone name=\"\" level=\"diffusions\"/>")), "Zone  redeclared"},
      {"zone_name_with_placeholder",
       doc(zones(zone({}).replace("Main", "a%s") + zone({}).replace("Main", "A%S"))),
       "Zone A%S redeclared"},
      {"clone_other_case", doc(zones(zone({}) + "<zone name=\"B\" clone=\"main\"/>")),
       "Zone B : clone=main : zone inconnue"},
      {"clonenohelper_unknown", doc(zones("<zone name=\"B\" clonenohelper=\"X\"/>")),
       "Zone B : clonenohelper=X : zone inconnue"},
      {"clone_of_itself_without_level", doc(zones("<zone name=\"B\" clone=\"B\" col=\"1\"/>")),
       "Zone sans attribut \"level\" : B"},
      {"level_unknown", doc(zones(zone({}).replace("diffusions", "Diffusions"))),
       "Niveau incorrect pour la zone Main : Diffusions"},
      {"level_none_without_type", doc(zones(zone({}).replace("diffusions", "none"))),
       "Manque le \"type\" pour la zone 0 Main"},
      {"level_none_type_capital", doc(zones(zone("type=\"Table\"").replace("diffusions", "none"))),
       "Type de zone \"Table\" inconnu, zone Main"},
      {"zone_without_level", doc(zones("<zone name=\"Main\">" + f + "</zone>")),
       "Zone sans attribut \"level\" : Main"},
      {"zone_col_auto_without_header", doc(zones(zone("col=\"auto\""))),
       "\"ghregex\" obligatoire pour col=\"auto\", zone Main"},
      {"zone_col_plus", doc(zones(zone("col=\"+2\""))),
       "Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone Main)"},
      {"zone_col_dash", doc(zones(zone("col=\"-2\""))),
       "\"col\" ne peut pas commencer par un tiret \"-\", zone Main"},
      {"zone_subzone_unknown", doc(zones(zone("subzone=\"X\""))), "zone Main : subzone X inconnue"},
      {"zone_isactivecol_auto", doc(zones(zone("isactivecol=\"auto\" isactiveregex=\"x\""))),
       "IsActiveCol ne peut pas être \"auto\", zone Main"},
      {"zone_isactivecol_plus", doc(zones(zone("isactivecol=\"+1\" isactiveregex=\"x\""))),
       "IsActiveCol ne peut pas commencer par un \"+\", zone Main"},
      {"zone_isactivecol_dash", doc(zones(zone("isactivecol=\"-1\" isactiveregex=\"x\""))),
       "\"isactivecol\" ne peut pas commencer par un tiret \"-\", zone Main"},
      {"zone_isactivecol_comma", doc(zones(zone("isactivecol=\",1\" isactiveregex=\"x\""))),
       "\"isactivecol\" ne peut pas commencer par une virgule, zone Main"},
      {"zone_isactivecol_without_regex", doc(zones(zone("isactivecol=\"2\""))),
       "Il manque isactiveregex=\"\" pour la zone Main"},
      {"parent_other_case",
       doc(zones(zone({}) + zone("parent=\"main\"").replace("\"Main\"", "\"B\""))),
       "parent non trouvée pour la zone B"},
      {"parent_itself", doc(zones(zone("parent=\"Main\""))),
       "La zone Main ne peut pas être sa propre parente"},
      {"zone_without_condition",
       doc(zones("<zone name=\"Main\" level=\"diffusions\">" + f + "</zone>")),
       "Il manque une newrec condition pour la zone Main"},
      {"zone_without_name",
       doc(zones("<zone level=\"diffusions\">" + f +
                 "<newrec><condition type=\"always\"/></newrec></zone>")),
       "Il manque une newrec condition pour la zone *noname*"},
  };
}

std::vector<ErrorCase> fieldCases() {
  auto tableZone = [](const QString& name) {
    return "<zone name=\"" + name + "\" level=\"none\" type=\"table\">";
  };
  const QString table = tableZone(QStringLiteral("T"));
  const QString always = QStringLiteral("<newrec><condition type=\"always\"/></newrec></zone>");
  return {
      {"field_without_name", fieldCase("col=\"1\"").replace("name=\"titre\" ", ""),
       "Champ sans nom dans la zone Main"},
      {"field_redeclared",
       doc(zones(zone({}, "<field name=\"titre\" col=\"1\"/><field name=\"Titre\" col=\"2\"/>"))),
       "Zone Main : champ Titre redéclaré"},
      {"table_field_without_type", doc(zones(table + "<field name=\"A\" col=\"1\"/>" + always)),
       "Zone T : manque un type pour le champ a"},
      {"table_field_unknown_type",
       doc(zones(table + "<field name=\"a\" type=\"String\" col=\"1\"/>" + always)),
       "Zone T : type inconnu \"string\" pour le champ a"},
      {"table_field_definition_twice",
       doc(zones(tableZone("t") + "<field name=\"a.b\" type=\"int\" col=\"1\"/>" + always +
                 tableZone("t.a") + "<field name=\"b\" type=\"int\" col=\"1\"/>" + always)),
       "Champ t.a.b dupliqué"},
      {"field_of_other_level", doc(zones(zone({}, "<field name=\"ligne\" col=\"1\"/>"))),
       "Niveau incorrect pour le champ ligne dans la zone Main"},
      {"field_unknown", doc(zones(zone({}, "<field name=\"Inconnu\" col=\"1\"/>"))),
       "Champ inconnu inconnu (zone Main)"},
      {"field_col_auto_without_header", fieldCase("col=\"auto\""),
       "\"ghregex\" obligatoire pour col=\"auto\", zone Main.titre"},
      {"field_col_lone_dash", fieldCase("col=\"-\""),
       "\"col\" commençant par \"-\" doit être suivi d'un nombre, champ Main.titre"},
      {"field_col_comma", fieldCase("col=\",2\""),
       "\"col\" ne peut pas commencer par une virgule, champ Main.titre"},
      {"field_col_lone_plus", fieldCase("col=\"+\""),
       "\"col\" commençant par \"+\" doit être suivi d'un nombre, champ Main.titre"},
      {"field_without_col", fieldCase({}), "Il manque \"col=...\" zone Main, champ titre"},
      {"field_subzone_unknown", fieldCase("col=\"1\" subzone=\"X\""),
       "zone Main, champ titre : subzone X inconnue"},
      {"field_isactivecol_auto_without_header",
       fieldCase("col=\"1\" isactivecol=\"auto\" isactiveregex=\"x\""),
       "\"ghregex\" obligatoire pour isactivecol=\"auto\", zone Main, champ titre"},
      {"field_isactivecol_plus", fieldCase("col=\"1\" isactivecol=\"+1\" isactiveregex=\"x\""),
       "IsActiveCol ne peut pas commencer par un \"+\", champ Main.titre"},
      {"field_isactivecol_comma", fieldCase("col=\"1\" isactivecol=\",1\" isactiveregex=\"x\""),
       "\"isactivecol\" ne peut pas commencer par une virgule, champ Main.titre"},
      {"field_isactivecol_dash", fieldCase("col=\"1\" isactivecol=\"-1\" isactiveregex=\"x\""),
       "\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ Main.titre"},
      {"field_isactivecol_without_regex", fieldCase("col=\"1\" isactivecol=\"2\""),
       "Il manque isactiveregex=\"\", champ Main.titre"},
      {"keepcrlf_off_without_reconcile", fieldCase("col=\"1\" keepcrlf=\"0\""),
       "keepcrlf is only valid when reconcile=\"1\" : Main.titre"},
      {"keytype_capital", fieldCase("col=\"1\" keytype=\"Primary\""),
       "Invalid KeyType \"Primary\" (valid are \"primary\", \"unique\" and \"fallback\") : "
       "Main.titre"},
      {"codetype_without_keytype", fieldCase("col=\"1\" codetype=\"X\""),
       "codetype \"X\" indicated without KeyType : Main.titre"},
      {"checktype_regex_without_pattern",
       fieldCase("col=\"1\" checktype=\"regex\" onfail=\"null\""),
       "Il manque \"checkregex\" pour le champ Main.titre"},
      {"checktype_capital_still_needs_onfail", fieldCase("col=\"1\" checktype=\"Regex\""),
       "Il manque l'action OnFail champ Main.titre"},
      {"onfail_unknown", fieldCase("col=\"1\" checktype=\"change\" onfail=\"abort\""),
       "OnFail : action iconnue abort, champ Main.titre"},
  };
}

std::vector<ErrorCase> conditionCases() {
  return {
      {"operator_capital",
       conditionCase("<newrec operator=\"AND\"><condition type=\"always\"/></newrec>"),
       "newrec operator doit être \"and\" ou \"or\", zone Main"},
      {"condition_without_type", conditionCase("<newrec><condition/></newrec>"),
       "Il manque un attribut \"type\" à une newrec condition, zone Main"},
      {"condition_regex_without_pattern",
       conditionCase("<newrec><condition type=\"regex\" field=\"titre\"/></newrec>"),
       "Il manque l'attribut \"regex\" pour la newrec condition, zone Main"},
      {"condition_type_capital", conditionCase("<newrec><condition type=\"Always\"/></newrec>"),
       "type inconnu pour la newrec condition, zone Main"},
      {"condition_empty_without_field",
       conditionCase("<newrec><condition type=\"empty\"/></newrec>"),
       "Il manque un attribut \"field\" à une newrec condition, zone Main"},
      {"condition_unknown_field",
       conditionCase("<newrec><condition type=\"change\" field=\"duree\"/></newrec>"),
       "Champ inconnu pour Newrec condition, zone Main"},
      {"condition_nthline_zero",
       conditionCase("<newrec><condition type=\"everynthline\" nthline=\"0\"/></newrec>"),
       "L'attribut \"nthline\" doit être un nombre supérieur à 0 pour la newrec condition, zone "
       "Main"},
      {"condition_nthline_absent",
       conditionCase("<newrec><condition type=\"everynthline\"/></newrec>"),
       "L'attribut \"nthline\" doit être un nombre supérieur à 0 pour la newrec condition, zone "
       "Main"},
  };
}

std::vector<ErrorCase> helperCases() {
  const QString w = QStringLiteral(" when=\"afterread\"");
  return {
      {"helper_without_type_nor_when", helperCase({}), "Helper sans \"type\" pour Main.titre"},
      {"helper_type_capital", helperCase("type=\"Trim\"" + w),
       "Type de helper inconnu \"Trim\" pour Main.titre"},
      {"regex_without_find_nor_when", helperCase("type=\"regex\" replace=\"x\""),
       "Helper regex sans attribut \"find\" : Main.titre"},
      {"regexeval_without_replace", helperCase("type=\"regexeval\" find=\"x\"" + w),
       "Helper regexeval sans attribut \"replace\" : Main.titre"},
      {"regexelse_without_else", helperCase("type=\"regexelse\" find=\"x\" replace=\"y\"" + w),
       "Helper regexelse sans attribut \"else\" : Main.titre"},
      {"userdefined_without_udname", helperCase("type=\"userdefined\"" + w),
       "Helper userdefined sans attribut \"udname\" : Main.titre"},
      {"lookup_without_table", helperCase("type=\"lookup\"" + w),
       "Helper lookup sans attribut \"lookup\" : Main.titre"},
      {"lookup_other_case",
       doc("<lookups><lookup name=\"Pays\" valuetype=\"string\"/></lookups>" +
           zones(
               zone({}, "<field name=\"titre\" col=\"1\"><helper type=\"lookup\" lookup=\"pays\"" +
                            w + "/></field>"))),
       "Helper lookup Main.titre : table de lookup pays non trouvée"},
      {"split_without_splitchars", helperCase("type=\"split\" count=\"1\"" + w),
       "Manque l'attribut \"splitchars\" pour le helper \"split\" pour Main.titre"},
      {"split_without_count", helperCase("type=\"split\" splitchars=\";\"" + w),
       "Manque l'attribut \"count\" pour le helper \"split\" pour Main.titre"},
      {"lpad_without_fill", helperCase("type=\"lpad\" length=\"3\"" + w),
       "Manque l'attribut \"fill\" pour le helper \"lpad\" pour Main.titre"},
      {"rpad_empty_fill", helperCase("type=\"rpad\" fill=\"\" length=\"3\"" + w),
       "L'attribut \"fill\" est vide pour le helper \"rpad\" pour Main.titre"},
      {"lpad_without_length", helperCase("type=\"lpad\" fill=\"0\"" + w),
       "Manque l'attribut \"length\" pour le helper \"lpad\" pour Main.titre"},
      {"concat_without_addfield", helperCase("type=\"concat\"" + w),
       "Attribute \"addfield\" is missing for helper \"concat\" pour Main.titre"},
      {"concat_with_later_field",
       doc(zones(
           zone({}, "<field name=\"titre\" col=\"1\"><helper type=\"concat\" addfield=\"Duree\"" +
                        w + "/></field><field name=\"duree\" col=\"2\"/>"))),
       "Unknown \"addfield\" field \"Duree\" for Main.titre"},
      {"tablelookup_without_table", helperCase("type=\"tablelookup\" key=\"k\" value=\"v\"" + w),
       "Helper TableLookup: manque l'attribut \"table\" : Main.titre"},
      {"tablelookup_without_key", helperCase("type=\"tablelookup\" table=\"t\" value=\"v\"" + w),
       "Helper TableLookup: manque l'attribut \"key\" : Main.titre"},
      {"tablelookup_without_value", helperCase("type=\"tablelookup\" table=\"t\" key=\"k\"" + w),
       "Helper TableLookup: manque l'attribut \"value\" : Main.titre"},
      {"helper_without_when", helperCase("type=\"trim\""), "Helper sans \"when\" pour Main.titre"},
      {"helper_when_capital", helperCase("type=\"trim\" when=\"AfterRead\""),
       "Helper.when \"AfterRead\" inconnu pour Main.titre"},
      {"helper_of_table_field",
       doc(zones(
           "<zone name=\"T\" level=\"none\" type=\"table\"><field name=\"A\" type=\"str\" "
           "col=\"1\">"
           "<helper type=\"trim\"/></field><newrec><condition type=\"always\"/></newrec></zone>")),
       "Helper sans \"when\" pour T.t.a"},
  };
}

class LoaderErrorTest : public LoaderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LoaderErrorTest, FailsWithItsMessage) {
  EXPECT_EQ(loadError(GetParam().filter), GetParam().message) << GetParam().filter.toStdString();
  EXPECT_TRUE(messages.empty());  // filter faults raise; only read errors show a box
}

std::string caseName(const ::testing::TestParamInfo<ErrorCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Document, LoaderErrorTest, ::testing::ValuesIn(documentCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Zones, LoaderErrorTest, ::testing::ValuesIn(zoneCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Fields, LoaderErrorTest, ::testing::ValuesIn(fieldCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Conditions, LoaderErrorTest, ::testing::ValuesIn(conditionCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Helpers, LoaderErrorTest, ::testing::ValuesIn(helperCases()), caseName);

}  // namespace
