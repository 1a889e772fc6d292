#!/usr/bin/python3
"""The road a new user walks, end to end through tests/tools/appcheck on the test run's server.

    road.py APPCHECK road xlsx|ods|xls     schema, statement, per-second file, film search and
                                           export, un-import of both
    road.py APPCHECK merge                 the merge of three broadcasters, and a refused one
    road.py APPCHECK persecond             the per-second file's refusals and its broadcasters
    road.py APPCHECK session               several commands on one connection, opened by the
                                           program's own start-up
    road.py APPCHECK twousers              two users on one base: two appcheck runs side by side
                                           and psql, saving the film record and "Configuration"

Every expected figure is computed here from the sample's own cells (openpyxl, csv) with the
rights formula (dep + drm) x coeffhoraire x duree x 5 x nbdiffusions; the export is read back by
xlrd; the database is compared row for row through psql.
"""
import csv
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get('VORNEL_SOURCE_DIR') or os.path.dirname(os.path.dirname(HERE))
SAMPLES = os.path.join(SOURCE, 'samples')
FILTERS = os.path.join(SOURCE, 'filters')
PERIODE = 630
NOTHING_KEPT = ('\n\nCorrigez le fichier puis importez-le à nouveau : rien de ce fichier '
                'n\'a été enregistré.')
NOT_FOUND = ' valeur(s) à la seconde sans diffuseur : ni leur code rubrique ni leur nom de ' \
            'diffuseur ne sont connus'


class Server:
    def __init__(self, dbname):
        pg = os.environ.get('VORNEL_PG_DIR') or os.path.join(SOURCE, 'build', 'pgtest')
        with open(os.path.join(pg, 'port')) as f:
            self.port = f.read().strip()
        with open(os.path.join(pg, 'password')) as f:
            os.environ['PGPASSWORD'] = f.read().strip()
        self.dbname = dbname
        self.conninfo = 'host=127.0.0.1 port=%s dbname=%s user=postgres' % (self.port, dbname)
        self.psql('postgres', 'DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % dbname)
        self.psql('postgres', 'CREATE DATABASE "%s"' % dbname)

    def psql(self, db, sql):
        out = subprocess.run(['psql', '-h', '127.0.0.1', '-p', self.port, '-U', 'postgres', '-d',
                              db, '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', sql],
                             capture_output=True, text=True, check=True)
        return out.stdout.splitlines()

    def query(self, sql):
        return self.psql(self.dbname, sql)

    def rows(self):
        """Every row of every table of the schema, as the server writes it."""
        out = []
        for t in self.query("SELECT table_name FROM information_schema.tables WHERE "
                            "table_schema = 'public' AND table_type = 'BASE TABLE' ORDER BY 1"):
            out += ['%s %s' % (t, r) for r in self.query('SELECT t::text FROM "%s" t ORDER BY 1' % t)]
        return out


class AppCheck:
    def __init__(self, program, server):
        self.program = program
        self.server = server

    def __call__(self, *args, status=0, db=True):
        connection = ['--db', self.server.conninfo] if db else []
        p = subprocess.run([self.program] + connection + ['--filters', FILTERS]
                           + [str(a) for a in args], capture_output=True, text=True)
        check(p.returncode == status, 'appcheck %s: exit %d\n%s%s' % (
            ' '.join(map(str, args)), p.returncode, p.stdout[-3000:], p.stderr[-3000:]))
        return [json.loads(line) for line in p.stdout.splitlines()]

    def started(self, *args):
        """A run that goes on beside the test: finished() waits for it."""
        return subprocess.Popen([self.program, '--db', self.server.conninfo, '--filters', FILTERS]
                                + [str(a) for a in args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    @staticmethod
    def finished(p, status=0):
        out, err = p.communicate(timeout=120)
        check(p.returncode == status, 'appcheck: exit %d\n%s%s' % (p.returncode, out, err))
        return [json.loads(line) for line in out.splitlines()]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def pick(events, key):
    return [e[key] for e in events if key in e]


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)


def statement_lines():
    """The statement's records from the .xlsx cells: every row under a header row, up to the
    first empty one."""
    wb = openpyxl.load_workbook(os.path.join(SAMPLES, 'diffusions-sacem.xlsx'), read_only=True)
    lines = []
    for ws in wb.worksheets:
        in_table = False
        for row in ws.iter_rows(values_only=True):
            if row and row[0] == 'Annonceur':
                in_table = True
            elif in_table:
                if not row or row[0] is None:
                    break
                lines.append(row[:10])
    return lines


def per_second_values(name):
    with open(os.path.join(SAMPLES, name), encoding='utf-8') as f:
        rows = [r for r in csv.reader(f, delimiter=';') if r and r[0].isdigit()]
    return {(int(r[0]), r[1]): float(r[3]) + float(r[4]) for r in rows}


def expected_rights(lines, values, docsacem_any=True):
    """(code, broadcaster, period, product title, film title) -> rights. A film keeps the
    duration and flags of its first line, as the import keeps an existing film."""
    films = {}
    for adv, code, title, _b, duree, doc, *_ in lines:
        films.setdefault(code, (adv, title, int(duree), doc == 'Oui'))
    rights = {}
    for adv, code, title, b, duree, doc, coeff, nb, tpd, tfd in lines:
        if not docsacem_any and films[code][3]:
            continue
        key = (code, b, PERIODE, tpd, tfd)
        r = values[(PERIODE, b)] * float(coeff) * films[code][2] * 5 * int(nb)
        rights[key] = rights.get(key, 0.0) + r
    return rights, films


def grid_rights(rows):
    return {(r['codefilm'], r['nomdiffuseur'], r['periode'], r['titreproduitdiffuseur'],
             r['titrefilmdiffuseur']): r['depdrm'] for r in rows}


def footer_amount(text):
    """The value of a footer's text, an amount in French form with two decimals (1 234,56)."""
    check(re.fullmatch(r'-?\d{1,3}( \d{3})*,\d{2}', text) is not None,
          'footer %r is not an amount with two decimals' % text)
    return float(text.replace(' ', '').replace(',', '.'))


def compare_rights(got, want, footer):
    check(set(got) == set(want), 'rows differ: %d listed, %d expected; e.g. %s' % (
        len(got), len(want), sorted(set(got) ^ set(want))[:3]))
    for k, v in want.items():
        check(got[k] is not None and got[k] > 0 and close(got[k], v),
              '%s: %s, expected %s' % (k, got[k], v))
    # The footer shows the sum to the cent.
    total = sum(want.values())
    check(abs(footer_amount(footer) - total) <= 0.005 + 1e-9,
          'footer %s, expected %.2f' % (footer, total))


def check_export(path, rows):
    book = xlrd.open_workbook(path)
    sh = book.sheet_by_index(0)
    check(sh.row_values(0) == ['Annonceur', 'Film', 'Durée', 'Droits', 'CFCV', 'Titre diffuseur'],
          'export header %s' % sh.row_values(0))
    check(sh.nrows == len(rows) + 1, 'export has %d rows for %d' % (sh.nrows - 1, len(rows)))
    for i, r in enumerate(rows, start=1):
        a, b, c, d, e, f = sh.row_values(i)
        check([a, b, c, e, f] == [r['annonceur'], r['titresacem'], str(r['duree']), r['codefilm'],
                                  r['titrefilmdiffuseur'] or ''], 'export row %d: %s' % (
                                      i, sh.row_values(i)))
        check(sh.cell_type(i, 3) == xlrd.XL_CELL_NUMBER and close(d, r['depdrm']),
              'export row %d rights %r, grid %r' % (i, d, r['depdrm']))


def road(app, server, fmt):
    splash = pick(app('schema'), 'splash')
    check(len([s for s in splash if s.startswith('Mise à jour de ')]) == 11, splash)
    empty = server.rows()

    out = app('sacem', os.path.join(SAMPLES, 'diffusions-sacem.' + fmt), PERIODE)
    check(pick(out, 'messagebox') == [], out)
    check(out[-1] == {'result': 'prsOk', 'idimport': 1}, out[-1])
    out = app('vs', os.path.join(SAMPLES, 'valeurs-seconde-630.csv'))
    check(pick(out, 'messagebox') == [] and out[-1] == {'result': 'prsOk', 'idimport': 2}, out)

    lines = statement_lines()
    values = per_second_values('valeurs-seconde-630.csv')
    check(len(lines) == 1200, 'statement lines: %d' % len(lines))
    for docsacem_any in (True, False):
        with tempfile.TemporaryDirectory() as tmp:
            args = ['films', '--advertiser', 'all']
            if docsacem_any:
                args += ['--docsacem', 'any', '--export', os.path.join(tmp, 'films')]
            out = app(*args)
            rows = pick(out, 'row')
            want, _ = expected_rights(lines, values, docsacem_any)
            compare_rights(grid_rights(rows), want, pick(out, 'footer')[0]['depdrm'])
            if docsacem_any:
                path = os.path.join(tmp, 'films.XLS')
                check(pick(out, 'messagebox') == ['Fichier %s créé' % path], out[-1])
                check_export(path, rows)
    imported = server.rows()

    # The per-second values still refer to the statement's broadcasters: refused whole.
    out = app('unimport', 1)
    # Told apart by the constraint the server names: the connection is watched as the program's.
    check(pick(out, 'messagebox')[-1].startswith(
        "Erreur : l'import 2 utilise encore des diffuseurs de cet import"), out)
    check(server.rows() == imported, 'a refused un-import changed the database')
    for n in (2, 1):
        out = app('unimport', n)
        check(pick(out, 'messagebox') == [
            "Voulez-vous vraiment désimporter les données de l'import %d ?" % n], out)
    check(server.rows() == empty, 'the un-imports left rows behind')


def diffuseur_ids(server):
    return dict(reversed(r.split('|', 1)) for r in server.query(
        'SELECT iddiffuseur, nom FROM diffuseurs'))


def merge(app, server):
    app('schema')
    app('sacem', os.path.join(SAMPLES, 'diffusions-sacem.xlsx'), PERIODE)
    ids = diffuseur_ids(server)
    # A broadcaster with per-second values cannot go: the whole merge is refused.
    vs = app('vs', os.path.join(SAMPLES, 'valeurs-seconde-630.csv'))[-1]['idimport']
    before = server.rows()
    out = app('merge', ids['M6'], ids['W9'])
    check(pick(out, 'messagebox')[-1].startswith('Erreur: le diffuseur « W9 » (n° %s) a encore '
                                                 'des valeurs à la seconde' % ids['W9'])
          and not pick(out, 'row'), out)
    check(server.rows() == before, 'a refused merge changed the database')
    app('unimport', vs)

    tf1, f2, f3 = ids['TF1'], ids['France 2'], ids['France 3']
    broadcasts = server.query('SELECT count(*) FROM diffusions WHERE iddiffuseur IN (%s,%s,%s)'
                              % (tf1, f2, f3))
    out = app('merge', f2, tf1, f3)
    check(pick(out, 'messagebox') == [], out)
    listed = [r['nom'] for r in pick(out, 'row')]
    check('TF1' not in listed and 'France 2' in listed and len(listed) == 10, listed)
    check(server.query('SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur = %s ORDER BY 1'
                       % f2) == ['France 2', 'France 3', 'TF1'], 'labels not moved')
    check(server.query('SELECT count(*) FROM diffusions WHERE iddiffuseur = %s' % f2)
          == broadcasts, 'broadcasts not moved')
    # The statement's names of the merged broadcasters now reach the one kept: a per-second file
    # that still gives each its own value is refused.
    boxes = pick(app('vs', os.path.join(SAMPLES, 'valeurs-seconde-630.csv')), 'messagebox')
    check(boxes == ['Fichier « valeurs-seconde-630.csv », ligne 6 : Période 630, diffuseur '
                    'France 2 : les codes rubriques R000 et R010 désignent le même diffuseur'
                    + NOTHING_KEPT], boxes)

    out = app('merge', f2)
    check(pick(out, 'messagebox') == [
        'Vous devez sélectionner au moins 2 diffuseurs (avec Ctrl + clic)'], out)


def write_values(path, rows):
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write('Valeurs\n\nRépartition;Diffuseur;Code rubrique;DEP (€/s);DRM (€/s)\n')
        for r in rows:
            f.write(';'.join(map(str, r)) + '\n')


def persecond(app, server):
    app('schema')
    app('sacem', os.path.join(SAMPLES, 'diffusions-sacem.xlsx'), PERIODE)
    before = server.rows()
    with tempfile.TemporaryDirectory() as tmp:
        twice = os.path.join(tmp, 'deux-fois.csv')
        write_values(twice, [(630, 'M6', 'R1', 0.5, 0.25), (630, 'TF1', 'R2', 0.5, 0.25),
                             (630, 'TF1', 'R3', 0.5, 0.25)])
        out = app('vs', twice)
        msg = 'Période 630, diffuseur TF1 : les codes rubriques R2 et R3 désignent le même ' \
              'diffuseur'
        boxes = pick(out, 'messagebox')
        # One message, saying where: the file and its line (the third value, after two title
        # lines and the headings).
        check(boxes == ['Fichier « deux-fois.csv », ligne 6 : ' + msg + NOTHING_KEPT], boxes)
        check(out[-1] == {'result': None, 'idimport': None}, out[-1])
        check(server.rows() == before, 'a refused file left rows')

    road_file = os.path.join(SAMPLES, 'valeurs-seconde-630.csv')
    first = app('vs', road_file)[-1]
    check(first['result'] == 'prsOk' and first['idimport'] is not None, first)
    loaded = server.rows()
    boxes = pick(app('vs', road_file), 'messagebox')
    check(boxes == ['Fichier « valeurs-seconde-630.csv », ligne 5 : Période 630, diffuseur TF1 : '
                    'le code rubrique R000 désigne un diffuseur qui a déjà sa valeur, celle du '
                    'code rubrique R000 de l\'import %d' % first['idimport'] + NOTHING_KEPT],
          boxes)
    check(server.rows() == loaded, 'a second file for one period left rows')

    # Six headings a broadcaster, named "TF1 (A)" and so on: no broadcaster has such a label.
    out = app('vs', os.path.join(SAMPLES, 'valeurs-seconde.csv'))
    check(pick(out, 'messagebox') == ['144' + NOT_FOUND], pick(out, 'messagebox'))
    logs = [l for l in pick(out, 'log') if l.endswith(' : aucun diffuseur')]
    check(len(logs) == 72 and 'Code rubrique R000A (TF1 (A)) : aucun diffuseur' in logs, logs[:3])
    check(server.query('SELECT count(*) FROM valeursseconde WHERE iddiffuseur IS NULL')
          == ['144'], 'values given a broadcaster')


def session(app, server):
    server_args = ['srv=127.0.0.1', 'port=' + server.port, 'db=' + server.dbname]
    with tempfile.TemporaryDirectory() as tmp:
        flag = os.path.join(tmp, 'flag')
        out = app('start', *server_args, '--then', 'sql', 'SELECT pg_backend_pid()',
                  '--then', 'sql', 'SELECT * FROM absente', '--then', 'touch', flag,
                  '--then', 'waitfile', flag, '--then', 'sleep', '0.1',
                  '--then', 'sql', "SELECT current_setting('myvars.owner') UNION ALL "
                  "SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid() "
                  "UNION ALL SELECT NULL",
                  '--then', 'sql', 'SELECT pg_backend_pid()', status=1, db=False)
    splash = pick(out, 'splash')
    check(splash[0] == 'Connexion établie' and len(splash) == 12, splash)
    check(pick(out, 'tls') == ['false'] and out.index({'tls': 'false'}) == 12, out)
    rows = pick(out, 'sqlrow')
    # A command that fails leaves the next ones to run, on the same session.
    check(len(pick(out, 'error')) == 1 and 'absente' in pick(out, 'error')[0], out)
    check(rows[1:4] == ['postgres', 'Vornel 1.011', None] and rows[0] == rows[4], rows)
    check(len(server.query("SELECT table_name FROM information_schema.tables WHERE "
                           "table_schema = 'public'")) == 9, 'the start made no schema')
    # The start makes the connection: never beside --db, and only first.
    app('start', *server_args, status=2)
    app('sql', 'SELECT 1', '--then', 'start', *server_args, status=2, db=False)
    app('sql', 'SELECT 1', '--then', status=2)


def wait_for(path):
    """Until the other user's run has made the file: it has reached that point."""
    for _ in range(6000):
        if os.path.exists(path):
            return
        time.sleep(0.02)
    raise AssertionError('never made: ' + path)


def twousers(app, server):
    app('schema')
    server.query("INSERT INTO annonceurs (idannonceur, nom) VALUES (1, 'Laiterie')")
    server.query("INSERT INTO diffuseurs (iddiffuseur, nom) VALUES (1, 'TF1'), (2, 'M6')")
    server.query("INSERT INTO films (idfilm, idannonceur, titresacem, duree, documented, "
                 "documentesacem) VALUES (1, 1, 'Crèmes', 30, FALSE, FALSE), "
                 "(2, 1, 'Savon', 20, FALSE, FALSE)")
    server.query("INSERT INTO valeursseconde (idvaleurseconde, iddiffuseur, periode, dep, drm) "
                 "VALUES (1, 1, 630, 0.1, 0.2), (2, 2, 630, 1.5, 0.5), (3, 1, 631, 0.25, 0.25)")
    film = "SELECT titresacem || '/' || documented || '/' || documentesacem FROM films " \
           "WHERE idfilm=%d"
    with tempfile.TemporaryDirectory() as tmp:
        flag = lambda name: os.path.join(tmp, name)
        # B ticks "Documenté" between A's read and A's save: A is told, then saves again.
        a = app.started('filmload', 1, '--then', 'touch', flag('a-read'), '--then', 'waitfile',
                        flag('b-saved'), '--then', 'filmsave', 1, 'titresacem=Titre de A',
                        '--then', 'filmsave', 1, 'titresacem=Titre de A')
        b = app('waitfile', flag('a-read'), '--then', 'filmsave', 1, 'documented=true',
                '--then', 'touch', flag('b-saved'))
        check(pick(b, 'saved') == ['1'], b)
        out = app.finished(a)
        check(out[0] == {'film': {'found': True, 'titresacem': 'Crèmes', 'documented': False,
                                  'documentesacem': False}}, out)
        told = pick(out, 'messagebox')
        check(len(told) == 1 and told[0].startswith(
            'Ce film a été modifié par un autre utilisateur depuis son ouverture : « Documenté » '
            'est maintenant coché.'), told)
        check(pick(out, 'saved') == ['1'], out)
        check(server.query(film % 1) == ['Titre de A/true/false'], server.query(film % 1))

        # psql deletes the film A has open: A's save says it is gone and writes nothing.
        a = app.started('filmload', 2, '--then', 'touch', flag('a-read-2'), '--then',
                        'waitfile', flag('deleted'), '--then', 'filmsave', 2, 'titresacem=X')
        wait_for(flag('a-read-2'))
        server.query('DELETE FROM films WHERE idfilm=2')
        open(flag('deleted'), 'w').close()
        out = app.finished(a)
        check(pick(out, 'messagebox') == [
            "Ce film n'existe plus : un autre utilisateur l'a supprimé. Rien n'a été "
            "enregistré : fermez la fiche avec « Annuler »."], out)
        check(pick(out, 'saved') == [] and server.query('SELECT count(*) FROM films') == ['1'],
              out)

        # B holds the film in a transaction: A's save says it waits, then is refused.
        b = app.started('sql', 'BEGIN', '--then', 'sql',
                        'SELECT idfilm FROM films WHERE idfilm=1 FOR UPDATE', '--then', 'touch',
                        flag('b-locked'), '--then', 'waitfile', flag('a-refused'), '--then',
                        'sql', 'ROLLBACK')
        out = app('filmload', 1, '--then', 'waitfile', flag('b-locked'), '--then', 'filmsave', 1,
                  'documentesacem=true', '--then', 'touch', flag('a-refused'))
        app.finished(b)
        check(pick(out, 'status') == [
            'Un autre utilisateur modifie ce film en ce moment : attente de la fin de sa '
            'modification (3 secondes au plus)…'], out)
        check(pick(out, 'messagebox') == [
            "Rien n'a été enregistré, car un autre utilisateur modifie ce film en ce moment : "
            "réessayez dans un instant. Vos modifications restent dans la fiche."], out)
        check(server.query(film % 1) == ['Titre de A/true/false'], server.query(film % 1))

        # "Configuration": a row psql changed is read again before it is edited, both changes
        # kept; a row psql deleted is told gone.
        a = app.started('vsopen', '--then', 'touch', flag('vs-open'), '--then', 'waitfile',
                        flag('vs-changed'), '--then', 'vsedit', 1, 'dep', '7,5', '--then',
                        'vsedit', 2, 'dep', '1')
        wait_for(flag('vs-open'))
        server.query('UPDATE valeursseconde SET drm=0.75 WHERE idvaleurseconde=1')
        server.query('DELETE FROM valeursseconde WHERE idvaleurseconde=2')
        open(flag('vs-changed'), 'w').close()
        out = app.finished(a)
        check(pick(out, 'vsrows') == ['3'], out)
        check(pick(out, 'saved') == ['1'], out)
        check(pick(out, 'messagebox') == [
            "Cette valeur à la seconde n'existe plus : un autre utilisateur l'a supprimée "
            "depuis sa lecture. Rien n'a été enregistré ; la ligne est retirée de la liste."], out)
        check(server.query("SELECT dep || '/' || drm FROM valeursseconde WHERE "
                           "idvaleurseconde=1") == ['7.5/0.75'], 'values of row 1')


def main():
    program, case = sys.argv[1], sys.argv[2]
    name = 'e2e_' + '_'.join(sys.argv[2:])
    server = Server(name)
    app = AppCheck(program, server)
    if case == 'road':
        road(app, server, sys.argv[3])
    elif case == 'merge':
        merge(app, server)
    elif case == 'persecond':
        persecond(app, server)
    elif case == 'session':
        session(app, server)
    elif case == 'twousers':
        twousers(app, server)
    else:
        sys.exit('unknown case ' + case)
    server.psql('postgres', 'DROP DATABASE "%s" WITH (FORCE)' % name)
    print('1 passed, 0 failed')


if __name__ == '__main__':
    main()
