// The large project of the benchmarks (10,000 entities, 20,000 links, 100,000
// transaction lines), made exactly as bench/model_bench.cpp makes it.
const TYPES = [
  ['pessoa', 'Pessoa', 'P'], ['empresa', 'Empresa', 'E'], ['conta', 'Conta bancária', 'C'],
  ['pix', 'Chave PIX', 'X'], ['telefone', 'Telefone', 'T'], ['veiculo', 'Veículo', 'V'],
  ['endereco', 'Endereço', 'L'], ['cripto', 'Carteira cripto', 'K'], ['online', 'Perfil / site', 'W'],
  ['evento', 'Evento / fato', 'F'], ['documento', 'Documento', 'D'], ['outro', 'Outro', 'O'],
];
const KINDS = ['transf', 'pix', 'ted', 'deposito', 'saque', 'boleto', 'cartao', 'cripto', 'socio',
  'titular', 'procurador', 'parente', 'ligacao', 'endereco', 'uso', 'menciona', 'outro'];
const FIN = new Set(KINDS.slice(0, 8));
const GRADES = ['conf', 'prov', 'poss', 'pend', 'coinc'];

// Keep in step with makeProject() in bench/model_bench.cpp.
export function makeProject() {
  let s = 12345;
  const r = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0);
  const pad = (n, w) => String(n).padStart(w, '0');
  const p = {
    id: 'bench', name: 'Projeto de carga — 10 mil entidades', created: 1767225600000,
    updated: 1767225600000, seq: {}, ents: {}, links: {},
  };
  for (let i = 0; i < 10000; i++) {
    const [t, n, pre] = TYPES[i % TYPES.length];
    const f = {};
    if (t === 'pessoa') {
      f.cpf = pad(r() % 1000000000, 9) + pad(i % 100, 2);
      if (i % 5 === 0) f.papelRif = 'Titular';
    } else if (t === 'conta') {
      f.banco = 'Banco ' + (i % 7);
      f.agencia = pad(i % 1000, 4);
      f.conta = (r() % 1000000) + '-' + (i % 10);
    }
    const x = (r() % 200000) / 7 - 10000;
    const y = (r() % 200000) / 13 - 5000;
    p.seq[pre] = (p.seq[pre] || 0) + 1;
    p.ents['e' + i] = {
      id: 'e' + i, t, label: `${n} Ação nº ${i}`, f,
      note: i % 10 === 0 ? 'Observação "importante"\nsegunda linha' : '', src: '', x, y,
      pin: i % 7 === 0, code: pre + '-' + pad(p.seq[pre], 2),
    };
  }
  for (let j = 0; j < 20000; j++) {
    const k = KINDS[j % KINDS.length];
    const a = 'e' + (r() % 10000);
    const b = 'e' + (r() % 10000);
    const val = j % 3 === 0 ? (r() % 10000000) / 100 : null;
    const tx = [];
    if (j % 2 === 0) {
      for (let m = 0; m < 10; m++) {
        const month = 1 + (r() % 12), day = 1 + (r() % 28);
        const t = { d: `2025-${pad(month, 2)}-${pad(day, 2)}`, v: (r() % 10000000) / 100 - 20000 };
        if (m % 2 === 0) {
          t.h = 'PIX RECEBIDO ' + j;
        } else {
          const h = `RIF nº 123 · idx ${r() % 20} · com. ${j}`;
          t.n = r() % 5;
          t.h = h;
          t.cd = m % 3 === 0 ? 'C' : 'D';
        }
        tx.push(t);
      }
    }
    p.links['l' + j] = {
      id: 'l' + j, a, b, k, arrow: FIN.has(k) || k === 'ligacao' ? 'fwd' : 'none',
      g: GRADES[j % GRADES.length], val, cnt: null, d1: null, d2: null, lab: '',
      src: 'Extrato ' + j, note: '', tx,
    };
  }
  p.view = null;
  p.fmt = 'corvela';
  p.v = 1;
  return p;
}
