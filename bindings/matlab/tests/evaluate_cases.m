function evaluate_cases(folder, out)
  % The golden points of tools/same_bits.py through the MEX function: reads
  % each case's raw doubles, evaluates them as one n-by-m matrix, and writes
  % the 1-by-m results as raw doubles.
  listing = fopen(fullfile(folder, 'cases.txt'), 'r');
  if listing < 0, error('cannot read %s', fullfile(folder, 'cases.txt')); end
  if ~exist(out, 'dir'), mkdir(out); end
  while true
    line = fgetl(listing);
    if ~ischar(line), break; end
    words = strsplit(line, ' ');
    name = words{1}; n = str2double(words{2}); m = str2double(words{3});
    stem = sprintf('%s_%d', name, n);
    f = fopen(fullfile(folder, [stem '.points']), 'r', 'ieee-le');
    X = reshape(fread(f, n * m, 'double'), n, m);
    fclose(f);
    f = fopen(fullfile(out, [stem '.result']), 'w', 'ieee-le');
    fwrite(f, tolvex(name, X), 'double');
    fclose(f);
  end
  fclose(listing);
end
