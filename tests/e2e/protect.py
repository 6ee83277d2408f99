#!/usr/bin/python3
# Saves a CSV (read as a Brazilian Calc reads it) as password-protected
# spreadsheets, through LibreOffice's own API (Debian's python3-uno):
#   protect.py <profile dir> <password> <in.csv> <out file>…   (.xls or .ods)
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def props(**kw):
    out = []
    for k, v in kw.items():
        p = PropertyValue()
        p.Name, p.Value = k, v
        out.append(p)
    return tuple(out)


def main():
    profile, password, csv, outs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    pipe = 'corvela_protect_%d' % os.getpid()
    office = subprocess.Popen(['soffice', '--headless', '--invisible', '--norestore',
                               '-env:UserInstallation=' + uno.systemPathToFileUrl(profile),
                               '--accept=pipe,name=%s;urp;' % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        ctx = None
        for _ in range(600):
            try:
                ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
                break
            except Exception:
                time.sleep(0.5)
        if ctx is None:
            raise SystemExit('LibreOffice did not start')
        desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(csv)), '_blank', 0, props(
            Hidden=True, FilterName='Text - txt - csv (StarCalc)', FilterOptions='59,34,76,1,,1046,false,true'))
        for out in outs:
            flt = 'MS Excel 97' if out.endswith('.xls') else 'calc8'
            doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), props(FilterName=flt, Password=password))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()


main()
