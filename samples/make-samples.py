#!/usr/bin/python3
"""Writes the source sheets of the sample inputs (flat OpenDocument spreadsheets, src/*.fods).

make-samples.sh then has LibreOffice turn them into the workbooks and text files that the
delivered filters read. The data are made up but shaped like the real files: a SACEM broadcast
statement with a title block above its header row and one sheet per month; a
per-second values table for two repartitions, six headings per broadcaster; and the per-second
values of the statement's own repartition, one row per broadcaster under the name the statement
gives it, so that the statement and that file together give rights to every film.
"""
import random
from xml.sax.saxutils import escape

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def cell(v):
    if v is None:
        return '<table:table-cell/>'
    if isinstance(v, bool):
        raise TypeError('write booleans as Oui/Non texts')
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%s">'
                '<text:p>%s</text:p></table:table-cell>' % (repr(v), v))
    return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
            '</table:table-cell>' % escape(v))


def sheet(name, rows):
    out = ['<table:table table:name="%s">' % escape(name)]
    for r in rows:
        out.append('<table:table-row>' + ''.join(cell(v) for v in r) + '</table:table-row>')
    out.append('</table:table>')
    return '\n'.join(out)


def document(sheets):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document %s office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            '<office:body><office:spreadsheet>\n%s\n</office:spreadsheet></office:body>'
            '</office:document>\n' % (NS, '\n'.join(sheet(n, r) for n, r in sheets)))


ADVERTISERS = ['Laiterie du Val', 'Automobiles Serre', 'Banque Horizon', 'Parfums Ambre',
               'Brasserie des Halles', 'Assurances Mutua', 'Eaux de Vals', 'Jouets Pirouette',
               'Opticiens Clairvue', 'Biscuiterie Lune', 'Café Moka & Fils', 'Télécom Azur',
               'Meubles Chêne', 'Voyages Escale', 'Pharmacie Verte', 'Chaussures Allure',
               'Fromagerie Alpage', 'Énergie Claire', 'Librairie Page', 'Sport 2000 Plus',
               'Pâtes Bella', 'Hôtels Rivage', 'Électroménager Vif', 'Cosmétiques Iris',
               'Pneus Trajet', 'Chocolats Cacao', 'Jardinerie Flore', 'Mutuelle Santé+',
               'Vins du Clos', 'Supermarchés Panier']
BROADCASTERS = ['TF1', 'France 2', 'France 3', 'Canal+', 'M6', 'W9', 'TMC', 'C8', 'NRJ 12',
                'BFM TV', 'Gulli', 'France 5']
PRODUCTS = ['Yaourt nature', 'Berline hybride', 'Compte jeune', 'Eau de toilette', 'Bière blonde',
            'Assurance auto', 'Eau minérale', 'Poupée', 'Lunettes', 'Biscuits', 'Café moulu',
            'Forfait mobile', 'Canapé', 'Séjour', 'Crème', 'Baskets']
HEADERS = ['Annonceur', 'Code film', 'Titre du film', 'Diffuseur', 'Durée (s)',
           'Documenté SACEM', 'Coefficient horaire', 'Nombre de diffusions',
           'Titre produit diffuseur', 'Titre film diffuseur']


def statement():
    rnd = random.Random(630)
    films = []
    for i in range(180):
        adv = rnd.choice(ADVERTISERS)
        prod = rnd.choice(PRODUCTS)
        films.append((adv, 'SP%07d' % (1500000 + i * 37), '%s — %s %d' % (adv, prod, i % 7 + 1),
                      rnd.choice([10, 15, 20, 20, 30, 30, 30, 45, 60]), rnd.random() < 0.7,
                      prod))
    sheets = []
    for month in ['Avril', 'Mai', 'Juin']:
        rows = [['SACEM — Relevé des diffusions de films publicitaires'],
                ['Répartition 630 — 2e trimestre 2015 — mois de %s' % month],
                ['Édité le 15/07/2015', None, None, None, None, None, None, None, None,
                 'Page 1'],
                [],
                HEADERS]
        total = 0
        for _ in range(400):
            adv, code, title, duration, documented, prod = rnd.choice(films)
            nb = rnd.randint(1, 40)
            total += nb
            film_title = None if rnd.random() < 0.1 else title.upper()
            rows.append([adv, code, title, rnd.choice(BROADCASTERS), duration,
                         'Oui' if documented else 'Non', rnd.choice([0.5, 0.8, 1, 1, 1.2, 1.5, 2]),
                         nb, prod, film_title])
        rows.append([])
        rows.append(['Total', None, None, None, None, None, None, total])
        sheets.append((month, rows))
    return document(sheets)


def per_second_values():
    rnd = random.Random(631)
    rows = [['SACEM — Valeurs à la seconde des diffuseurs'],
            ['Répartitions 630 et 631'],
            [],
            ['Répartition', 'Diffuseur', 'Code rubrique', 'DEP (€/s)', 'DRM (€/s)']]
    for periode in (630, 631):
        for i, b in enumerate(BROADCASTERS):
            for k in range(6):
                code = 'R%03d%s' % (i * 10 + k, 'ABCDEF'[k])
                rows.append([periode, '%s (%s)' % (b, 'ABCDEF'[k]), code,
                             round(rnd.uniform(0.002, 0.09), 5), round(rnd.uniform(0.001, 0.05), 5)])
    return document([('Valeurs', rows)])


def road_per_second_values():
    rnd = random.Random(632)
    rows = [['SACEM — Valeurs à la seconde des diffuseurs'],
            ['Répartition 630'],
            [],
            ['Répartition', 'Diffuseur', 'Code rubrique', 'DEP (€/s)', 'DRM (€/s)']]
    for i, b in enumerate(BROADCASTERS):
        rows.append([630, b, 'R%03d' % (i * 10), round(rnd.uniform(0.002, 0.09), 5),
                     round(rnd.uniform(0.001, 0.05), 5)])
    return document([('Valeurs', rows)])


if __name__ == '__main__':
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'src', 'diffusions-sacem.fods'), 'w', encoding='utf-8') as f:
        f.write(statement())
    with open(os.path.join(here, 'src', 'valeurs-seconde.fods'), 'w', encoding='utf-8') as f:
        f.write(per_second_values())
    with open(os.path.join(here, 'src', 'valeurs-seconde-630.fods'), 'w', encoding='utf-8') as f:
        f.write(road_per_second_values())
