import sys, os; sys.path.insert(0,"bin"); from lib import *
r=Run("t2",55151)
pairs=[("http://127.0.0.1","http://127.0.0.1:80"),("http://127.0.0.1:80","http://127.0.0.1"),("http://127.0.0.1","HTTP://127.0.0.1:80"),
("http://127.0.0.1","http://127.0.0.1/"),("http://127.0.0.1/","http://127.0.0.1"),("http://127.0.0.1","http://127.0.0.1:080"),
("http://127.0.0.1","http://127.0.0.1."),("http://127.0.0.1","http://localhost"),("http://127.0.0.1","http://user:pw@127.0.0.1"),("http://127.0.0.1","http://127.0.0.1?x=1"),("http://127.0.0.1","http://127.0.0.1#frag"),
("http://127.0.0.1","http://0x7f.0.0.1"),("http://127.0.0.1","http://127.1")]
for a,b in pairs:
    e=r.edit(job="4712",tws=a)
    res=r.replace(job="4712",tws=b)
    print(f"{a:22} edit {e[0]}  replace via {b:28} -> {res[1][:150]}")
    if "true" in r.inedit("4712")[1]: r.cancel("4712")
