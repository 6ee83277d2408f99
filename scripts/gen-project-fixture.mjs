// Writes tests/fixtures/project-rich.json: a project record as the page
// stores it (JSON.stringify), with every kind of record, members of later
// versions at every level, members in an older order or of unexpected types,
// varied text and numbers. The engine must read it and write it back byte
// for byte.
import { writeFileSync } from 'node:fs';

const unordered = { b: 1, 2: 'dois', a: [true, false, null], 1: { z: {}, y: [] } };

const p = {
  id: 'p1x9k2m4q7r',
  name: 'Operação Ônix — “núcleo” financeiro 😀',
  created: 1767225600000,
  updated: 1767312000123,
  seq: { P: 3, E: 1, C: 2, X: 1, O: 12 },
  ents: {
    e1pessoa: {
      id: 'e1pessoa', t: 'pessoa', label: 'João da Silva', f: { cpf: '529.982.247-25', papelRif: 'Titular', papelIdx: '123/1: Titular; 123/2: Titular', pep: 'sim' },
      note: 'linha 1\nlinha 2\t"aspas" \\ barra\u0001', src: 'RIF nº 123', x: 412.83749271659386, y: -0, pin: true, code: 'P-01',
      photo: 'data:image/jpeg;base64,/9j/4AAQSkZJRg==', futuro: { nivel: 2, marcas: ['a', 'b'] },
    },
    e2empresa: {
      id: 'e2empresa', t: 'empresa', label: 'ACME Comércio Ltda', f: { cnpj: '11.222.333/0001-81', capital: 'R$ 1.000,00' },
      note: '', src: '', x: 1234.5, y: 0.1, pin: false, code: 'E-01',
    },
    // An older version wrote the code before the position.
    e3conta: {
      id: 'e3conta', t: 'conta', code: 'C-01', label: 'Banco Exemplo ag 0001 c/c 12345-6',
      f: { banco: 'Banco Exemplo', agencia: '0001', conta: '12345-6' }, note: '', src: '', x: null, y: null, pin: false,
    },
    '123': {
      id: '123', t: 'pix', label: '(11) 90000-0000', f: { tipoChave: 'Telefone' }, note: '', src: '', x: 1e21, y: 5e-324,
      pin: false, code: 'X-01', photo: null,
    },
    e5navio: {
      id: 'e5navio', t: 'navio', label: 42, f: { imo: 'IMO 9074729', numero: 7 }, note: '', src: '', x: 100, y: -1.5e-7,
      pin: 0, code: 'O-12', extra: unordered,
    },
  },
  links: {
    l1: {
      id: 'l1', a: 'e1pessoa', b: 'e2empresa', k: 'ted', arrow: 'fwd', g: 'prov', val: null, cnt: null, d1: null, d2: null,
      lab: '', src: 'RIF nº 123 · indexador 1', note: '', fls: 'fls. 12–14',
      tx: [
        { d: '2025-03-01', d2: null, dp: 'op', v: 1000, n: 2, h: 'RIF nº 123 · idx 1 · com. 10', q: 'TED enviada…', cd: 'D', tit: 'e1pessoa', ins: 'TED/DOC', insq: 'TRANSFERÊNCIAS VIA TED', conf: 0.97 },
        { d: '2025-06-01', d2: '2026-03-31', dp: 'com', v: 1234.56, n: null, h: 'RIF nº 123 · idx 2 · com. 20', cd: 'C', tit: 'e2empresa' },
        { d: '2025-07-02', v: '15,5', h: 'PIX RECEBIDO' },
        { v: 0.30000000000000004, n: '', h: 'sem data', novo: [1, [2, [3]]] },
      ],
      peso: 1.7976931348623157e308,
    },
    l2: {
      id: 'l2', a: 'e2empresa', b: 'ghost', k: 'socio', arrow: 'none', g: 'coinc', val: 500, cnt: 3, d1: '2024-01-02', d2: '',
      lab: 'sócio', src: '', note: '', tx: [],
    },
    l3: {
      id: 'l3', a: '123', b: '123', k: 'viagem', arrow: 'both', g: 'nova', val: '1.500,00', cnt: '7', d1: '2025-01-01', d2: null,
      lab: '', src: '', note: '', tx: {},
    },
  },
  view: { x: -120.5, y: 33.25, k: 0.8 },
  fmt: 'corvela',
  v: 1,
  rifIdx: {
    '123/1': {
      rif: '123', idx: '1', com: '10', ocos: [{ id: '1001', t: 'III-b) Movimentação atípica' }, { id: 7, t: 'Saques fracionados', obs: 'x' }],
      cred: 1234.56, deb: null, env: [{ doc: '52998224725', nome: 'JOÃO DA SILVA', tipo: 'Titular' }], text: 'Texto do RIF\r\ncom quebras',
      segAssumed: true,
    },
    '123/2': { ocos: [], alerts: [] },
  },
  rifReports: [{ rif: '123', when: 1767225600000, stats: { newE: 2, flows: 3 } }],
  rifComs: ['10', '20'],
  rel: { delegado: 'Dra. Ana', unidade: 'DRCOR' },
};

writeFileSync(new URL('../tests/fixtures/project-rich.json', import.meta.url), JSON.stringify(p));
