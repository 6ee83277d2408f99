// Documents for the timing scripts' invented people and companies: a CPF
// (9 base digits) or CNPJ (12) with its two check digits.
export function withChecks(base) {
  let d = base;
  const cnpj = d.length === 12;
  for (let round = 0; round < 2; round++) {
    const n = d.length;
    let sum = 0;
    for (let i = 0; i < n; i++) sum += Number(d[i]) * (cnpj ? 2 + (n - 1 - i) % 8 : n + 1 - i);
    const r = sum % 11;
    d += String(r < 2 ? 0 : 11 - r);
  }
  return d;
}
